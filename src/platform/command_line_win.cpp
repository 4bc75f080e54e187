#include "platform/command_line_win.h"

namespace talv {

namespace {

bool needsQuotes(std::wstring_view argument)
{
    return argument.empty() || argument.find_first_of(L" \t\n\v\"") != std::wstring_view::npos;
}

bool holdsNul(std::wstring_view text)
{
    return text.find(L'\0') != std::wstring_view::npos;
}

} // namespace

std::wstring CommandLine::quoteArgument(std::wstring_view argument)
{
    if (!needsQuotes(argument))
        return std::wstring(argument);

    std::wstring quoted;
    quoted.reserve(argument.size() + 2);
    quoted.push_back(L'"');
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Backslashes before a quote escape each other; one more escapes the quote itself.
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    // Trailing backslashes precede the closing quote, so they are doubled too.
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

std::optional<std::wstring> CommandLine::joinArguments(const std::vector<std::wstring> &arguments)
{
    std::wstring line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (holdsNul(arguments[i]))
            return std::nullopt;
        if (i > 0)
            line.push_back(L' ');
        line += quoteArgument(arguments[i]);
        if (line.size() > maxLength)
            return std::nullopt;
    }
    return line;
}

std::optional<std::wstring> CommandLine::build(std::wstring_view program,
                                               const std::vector<std::wstring> &arguments)
{
    // The program name is read up to the next double quote with no escapes, so it is always
    // quoted and must not hold a quote of its own.
    if (program.empty() || holdsNul(program) || program.find(L'"') != std::wstring_view::npos)
        return std::nullopt;
    std::wstring line;
    line.push_back(L'"');
    line += program;
    line.push_back(L'"');
    if (!arguments.empty()) {
        const std::optional<std::wstring> rest = joinArguments(arguments);
        if (!rest)
            return std::nullopt;
        line.push_back(L' ');
        line += *rest;
    }
    if (line.size() > maxLength)
        return std::nullopt;
    return line;
}

} // namespace talv
