#pragma once

// The contract between the program TALVERO and the application library: the library (data/app.so
// beside the program; data/app.dll on Windows) exports one plain-C function under this name. The
// program passes its command-line arguments without the program name; the function runs the
// application to its end and yields the exit code.

#define TALV_APP_ENTRY_NAME "talv_app_main"

extern "C" {
using TalvAppMain = int (*)(int argc, char **argv);
}
