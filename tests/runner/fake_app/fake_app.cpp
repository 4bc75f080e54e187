// A stand-in application library for the program's tests: its entry writes the arguments it got,
// one a line, to $TALV_FAKE_APP_OUT and yields 7.
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int talv_app_main(int argc, char **argv)
{
    if (const char *out = std::getenv("TALV_FAKE_APP_OUT")) {
        if (FILE *file = std::fopen(out, "w")) {
            for (int i = 0; i < argc; ++i)
                std::fprintf(file, "%s\n", argv[i]);
            std::fclose(file);
        }
    }
    return 7;
}
