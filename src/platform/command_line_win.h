#pragma once

// Builds Windows command lines from an argument list. CreateProcessW and ShellExecuteW take one
// command-line string, which the started program splits again (CommandLineToArgvW, the C
// runtime); quoting each argument here means every argument arrives exactly as given, whatever
// blanks, quotes or backslashes it holds. Nothing is ever passed through a shell.
//
// Qt-free: cross-built with mingw-w64 and tested under wine.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talv {

class CommandLine final
{
public:
    // Longest command line CreateProcessW accepts, without the terminating NUL.
    static constexpr size_t maxLength = 32766;

    // One argument in the form the command-line parsers read back unchanged: as it is when it
    // holds no blank, tab, line break or double quote and is not empty; otherwise in double quotes,
    // with each double quote escaped by a backslash and the backslashes that precede a double quote
    // (or the closing quote) doubled.
    [[nodiscard]] static std::wstring quoteArgument(std::wstring_view argument);

    // The arguments quoted and joined by single blanks (the parameters of ShellExecuteW).
    // None when an argument holds a NUL character or the result is too long.
    [[nodiscard]] static std::optional<std::wstring>
    joinArguments(const std::vector<std::wstring> &arguments);

    // The full command line for CreateProcessW: the program path in double quotes, then the
    // arguments. None when the path is empty or holds a double quote (no Windows path can), when
    // any part holds a NUL character, or when the result is too long.
    [[nodiscard]] static std::optional<std::wstring>
    build(std::wstring_view program, const std::vector<std::wstring> &arguments);
};

} // namespace talv
