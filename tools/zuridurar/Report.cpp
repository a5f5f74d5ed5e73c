/*
 * Each value is prepared in two forms, plain text and JSON, and Put keeps the one the mode needs.
 * Text lines go straight to the stream, while JSON members gather in FObject until Finish puts
 * braces round them. A JSON report therefore needs one call of Finish, after the last value.
 */
#include "Report.h"

#include <cmath>
#include <cstdio>

namespace {

std::string Joined(const std::vector<std::string>& Items, const char* Separator) {
  std::string Result;
  for (const std::string& Item : Items) Result += (Result.empty() ? "" : Separator) + Item;
  return Result;
}

// Items as a JSON array (built by appending: "[" + text trips a false
// warning of GCC 12 on strings).
std::string JsonArray(const std::vector<std::string>& Items) {
  std::string Array = "[";
  Array += Joined(Items, ", ");
  Array += "]";
  return Array;
}

// As the text lines print it; JSON has no infinities nor NaN.
std::string Number(double Value, bool Json) {
  if (Json && !std::isfinite(Value)) return "null";
  std::ostringstream S;
  // The stream's default of six significant digits holds in both modes: 1234567 gives 1.23457e+06.
  S << Value;
  return S.str();
}

}  // namespace

std::string JsonString(const std::string& Value) {
  std::string Result = "\"";
  // Taken as unsigned, so that bytes from 0x80 up, as in UTF-8 letters, are not negative and
  // escaped as control characters.
  for (unsigned char C : Value) {
    if (C == '"' || C == '\\') {
      Result += '\\';
      Result += static_cast<char>(C);
    } else if (C < 0x20) {
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\u%04x", C);
      Result += Escape;
    } else {
      Result += static_cast<char>(C);
    }
  }
  return Result + "\"";
}

void TReport::Put(const std::string& Key, const std::string& Text, const std::string& Json) {
  if (!FJson) {
    FOut << Key << ": " << Text << "\n";
    return;
  }
  // The position is 0 only before the first member, which thus gets no comma.
  FObject << (FObject.tellp() > 0 ? ",\n  " : "  ") << JsonString(Key) << ": " << Json;
}

void TReport::Add(const std::string& Key, const std::string& Value) { Put(Key, Value, JsonString(Value)); }

void TReport::Add(const std::string& Key, std::int64_t Value) {
  Put(Key, std::to_string(Value), std::to_string(Value));
}

void TReport::AddNumber(const std::string& Key, double Value) { Put(Key, Number(Value, false), Number(Value, true)); }

void TReport::AddFlag(const std::string& Key, bool Value) { Put(Key, Value ? "yes" : "no", Value ? "true" : "false"); }

// 1.5 and infinity give "1.5 inf" as text and [1.5, null] as JSON.
void TReport::AddNumbers(const std::string& Key, const std::vector<double>& Values) {
  std::vector<std::string> Text, Json;
  for (double V : Values) {
    Text.push_back(Number(V, false));
    Json.push_back(Number(V, true));
  }
  Put(Key, Joined(Text, " "), JsonArray(Json));
}

void TReport::AddWords(const std::string& Key, const std::vector<std::string>& Words) {
  std::vector<std::string> Quoted;
  for (const std::string& W : Words) Quoted.push_back(JsonString(W));
  Put(Key, Joined(Words, " "), JsonArray(Quoted));
}

void TReport::Finish() {
  if (FJson) FOut << "{\n" << FObject.str() << (FObject.tellp() > 0 ? "\n" : "") << "}\n";
  FOut.flush();
}
