// What `zuridurar info` tells about a file: "key: value" lines written as they
// come (so that what was learnt before a failure is still shown), or for
// scripts one JSON object written at the end, where numbers are numbers,
// yes/no are true/false and lists are arrays.
#pragma once

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

class TReport {
public:
  TReport(std::ostream& Out, bool Json) : FOut(Out), FJson(Json) {}

  void Add(const std::string& Key, const std::string& Value);
  void Add(const std::string& Key, const char* Value) { Add(Key, std::string(Value)); }
  void Add(const std::string& Key, std::int64_t Value);
  void AddNumber(const std::string& Key, double Value);
  void AddFlag(const std::string& Key, bool Value);
  void AddNumbers(const std::string& Key, const std::vector<double>& Values);
  void AddWords(const std::string& Key, const std::vector<std::string>& Words);
  // Text: flushes what was written. JSON: writes the object.
  void Finish();

private:
  void Put(const std::string& Key, const std::string& Text, const std::string& Json);

  std::ostream& FOut;
  const bool FJson;
  std::ostringstream FObject;  // JSON members so far
};

// Value as a JSON string, quoted and escaped.
std::string JsonString(const std::string& Value);
