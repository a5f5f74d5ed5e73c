/*
 * Formats messages from typed arguments, folds and compares text, takes file names apart and
 * parses numbers. The case functions touch only ASCII letters and ignore the locale, and SameText
 * builds on them. AnsiCompareText instead decodes UTF-8 through CollationKey, while TryStrToFloat
 * follows the current C locale.
 */
#include "platform/SysUtils.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <sys/stat.h>

std::string Format(std::string_view Fmt, std::initializer_list<TFormatArg> Args) {
  std::string Result;
  Result.reserve(Fmt.size() + 32);
  auto Next = Args.begin();
  for (std::size_t i = 0; i < Fmt.size(); ++i) {
    char c = Fmt[i];
    // A lone "%" at the end of Fmt is copied as it stands.
    if (c != '%' || i + 1 == Fmt.size()) {
      Result += c;
      continue;
    }
    char Kind = Fmt[++i];
    if (Kind == '%') {
      Result += '%';
      continue;
    }
    // Tested after "%%", which uses up no argument. Arguments left over at the end are ignored.
    if (Next == Args.end())
      throw EConvertError("Format \"" + std::string(Fmt) + "\": argument manquant");
    if (Kind == 's' && std::holds_alternative<std::string>(*Next))
      Result += std::get<std::string>(*Next);
    else if (Kind == 'd' && std::holds_alternative<std::int64_t>(*Next))
      Result += std::to_string(std::get<std::int64_t>(*Next));
    else
      throw EConvertError("Format \"" + std::string(Fmt) + "\": argument incompatible");
    ++Next;
  }
  return Result;
}

std::string LowerCase(std::string_view S) {
  std::string R(S);
  for (char& c : R)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return R;
}

std::string UpperCase(std::string_view S) {
  std::string R(S);
  for (char& c : R)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return R;
}

bool SameText(std::string_view A, std::string_view B) {
  return A.size() == B.size() && LowerCase(A) == LowerCase(B);
}

namespace {

// Folds one UTF-8 character starting at S[i] to a comparable key: ASCII
// letters to lower case, the accented Latin-1 letters to their base letter.
char32_t CollationKey(std::string_view S, std::size_t& i) {
  unsigned char c = static_cast<unsigned char>(S[i++]);
  char32_t Code = c;
  if (c >= 0xC0 && c < 0xE0 && i < S.size()) {
    // For "é", bytes C3 A9, this gives (3 << 6) | 0x29 = 0xE9; entry 0xE9 - 0xC0 = 41 of Base is
    // "e".
    Code = ((c & 0x1F) << 6) | (static_cast<unsigned char>(S[i++]) & 0x3F);
  } else if (c >= 0xE0) {
    // Characters beyond Latin-1 sort by their code point.
    int More = c >= 0xF0 ? 3 : 2;
    Code = c & (c >= 0xF0 ? 0x07 : 0x0F);
    // The bound on i ends a sequence cut off by the end of the text without reading past it.
    for (; More > 0 && i < S.size(); --More) Code = (Code << 6) | (static_cast<unsigned char>(S[i++]) & 0x3F);
    return Code;
  }
  if (Code >= 'A' && Code <= 'Z') return Code - 'A' + 'a';
  static constexpr std::string_view Base =  // U+00C0 .. U+00FF
      "aaaaaaaceeeeiiiidnooooo*ouuuuyts"
      "aaaaaaaceeeeiiiidnooooo/ouuuuyty";
  if (Code >= 0xC0 && Code <= 0xFF) return static_cast<char32_t>(Base[Code - 0xC0]);
  return Code;
}

}  // namespace

int AnsiCompareText(std::string_view A, std::string_view B) {
  std::size_t i = 0, j = 0;
  while (i < A.size() && j < B.size()) {
    // The indexes advance separately, as equal keys may differ in length: "é" takes two bytes and
    // "e" one.
    char32_t a = CollationKey(A, i), b = CollationKey(B, j);
    if (a != b) return a < b ? -1 : 1;
  }
  if (i < A.size()) return 1;
  if (j < B.size()) return -1;
  return 0;
}

std::string ExtractFileExt(std::string_view FileName) {
  // Whichever of dot and slash comes last decides: in "a.b/photo" it is the slash, so there is no
  // extension.
  std::size_t Dot = FileName.find_last_of("./");
  if (Dot == std::string_view::npos || FileName[Dot] != '.') return {};
  return std::string(FileName.substr(Dot));
}

std::string ChangeFileExt(std::string_view FileName, std::string_view Extension) {
  std::size_t Dot = FileName.find_last_of("./");
  // Same rule as ExtractFileExt; a name without extension is kept whole and Extension is appended.
  std::string_view Stem = (Dot != std::string_view::npos && FileName[Dot] == '.') ? FileName.substr(0, Dot) : FileName;
  return std::string(Stem) + std::string(Extension);
}

bool FileExists(const std::string& FileName) {
  struct stat Info;
  return stat(FileName.c_str(), &Info) == 0 && !S_ISDIR(Info.st_mode);
}

bool TryStrToFloat(const std::string& Text, double& Value) {
  if (Text.empty()) return false;
  char* End = nullptr;
  // strtod sets errno on a range error but does not clear it, so an old ERANGE would refuse a good
  // number.
  errno = 0;
  double V = std::strtod(Text.c_str(), &End);
  // The whole text must be used up: "12x" stops at the "x" and is refused, leaving Value
  // untouched.
  if (End != Text.c_str() + Text.size() || errno == ERANGE) return false;
  Value = V;
  return true;
}
