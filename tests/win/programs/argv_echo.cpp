// Writes each of its arguments (after the program name) as one line of four-digit hex UTF-16
// code units, so a test can compare what the C runtime handed to the program with what it sent.
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>

int wmain(int argc, wchar_t **argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    for (int i = 1; i < argc; ++i) {
        for (const wchar_t *c = argv[i]; *c != L'\0'; ++c)
            std::printf("%04x", static_cast<unsigned>(*c));
        std::printf("\n");
    }
    return argc - 1;
}
