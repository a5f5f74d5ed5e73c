// Runtime services the library and the viewer share: the exception root,
// message formatting and the few string and file-name helpers the readers use.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

// Root of every exception this code raises; the message is UTF-8.
class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
  std::string Message() const { return what(); }
};

class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// Ends work its caller asked to stop (a load whose picture nobody wants any
// more, from a progress report or a stop token). Not a failure: callers drop
// it without a message.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
};

// One argument of Format: a string for "%s", an integer for "%d".
using TFormatArg = std::variant<std::string, std::int64_t>;

// Fills "%s" and "%d" from Args in order; "%%" gives "%". A directive without
// an argument, or of the wrong kind, raises EConvertError rather than printing
// garbage.
std::string Format(std::string_view Fmt, std::initializer_list<TFormatArg> Args);

// ASCII case conversion (file extensions, chunk names).
std::string LowerCase(std::string_view S);
std::string UpperCase(std::string_view S);
bool SameText(std::string_view A, std::string_view B);

// Case-insensitive, accent-insensitive ordering of UTF-8 text for sorted lists
// shown to users; negative, zero or positive like strcmp.
int AnsiCompareText(std::string_view A, std::string_view B);

// The extension of a file name with its dot ("photo.tga" gives ".tga"), or an
// empty string; a dot inside a directory name does not count.
std::string ExtractFileExt(std::string_view FileName);
std::string ChangeFileExt(std::string_view FileName, std::string_view Extension);
bool FileExists(const std::string& FileName);

// Text to number as the user's locale writes it; false when the text is not a
// number there.
bool TryStrToFloat(const std::string& Text, double& Value);
