#include "runner/arguments_win.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace talv {

std::vector<std::string> GetCommandLineArguments()
{
    int count = 0;
    wchar_t **elements = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!elements)
        return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(Utf8FromUtf16(elements[i]));
    LocalFree(elements);
    return arguments;
}

std::string Utf8FromUtf16(const wchar_t *text)
{
    if (!text)
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string converted(static_cast<size_t>(size - 1), '\0');
    const int written =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(wcslen(text)),
                            converted.data(), size - 1, nullptr, nullptr);
    if (written == 0)
        return {};
    return converted;
}

} // namespace talv
