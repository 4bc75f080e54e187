// A stand-in for the system's dwmapi.dll (wine's does not act on the title-bar attributes): it
// writes each DwmSetWindowAttribute call to the file named by TALV_ENGINE_JOURNAL.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

extern "C" __declspec(dllexport) HRESULT WINAPI
    DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    const char *file = std::getenv("TALV_ENGINE_JOURNAL");
    if (file) {
        if (FILE *out = std::fopen(file, "ab")) {
            const long shown = size == sizeof(BOOL) ? *static_cast<const BOOL *>(value) : -1;
            std::fprintf(out, "dwm attribute=%lu value=%ld size=%lu window=%d\n", attribute, shown,
                         size, window ? 1 : 0);
            std::fclose(out);
        }
    }
    return S_OK;
}
