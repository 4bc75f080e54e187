#pragma once

#include <string>
#include <vector>

namespace talv {

// The process's command-line arguments as UTF-8, without the program name. An argument that is
// not valid UTF-16 comes as an empty text in its place; a command line that cannot be split gives
// none.
std::vector<std::string> GetCommandLineArguments();

// UTF-8 of a UTF-16 text; empty for none, for an empty text and for invalid UTF-16 (such as an
// unpaired surrogate).
std::string Utf8FromUtf16(const wchar_t *text);

} // namespace talv
