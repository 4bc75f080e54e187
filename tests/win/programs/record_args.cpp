// Appends one line to the file named by TALV_ARGS_FILE: each of its arguments (after the program
// name) as four-digit hex UTF-16 code units, the arguments separated by blanks. Exits with 0, so
// a command chain joined by "&&" goes on.
#include <cstdio>
#include <cstdlib>
#include <cwchar>

int wmain(int argc, wchar_t **argv)
{
    const wchar_t *path = _wgetenv(L"TALV_ARGS_FILE");
    if (path == nullptr)
        return 1;
    FILE *file = _wfopen(path, L"ab");
    if (file == nullptr)
        return 1;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            std::fputc(' ', file);
        for (const wchar_t *c = argv[i]; *c != L'\0'; ++c)
            std::fprintf(file, "%04x", static_cast<unsigned>(*c));
    }
    std::fputc('\n', file);
    std::fclose(file);
    return 0;
}
