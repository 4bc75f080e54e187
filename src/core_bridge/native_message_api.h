/* The table of functions through which native code posts messages to the ports of this
 * process. A library receives its address once (initNativeApiBridge) and may call it from any of
 * its threads at any time. Plain C, so a library needs nothing else of ours to build. */
#ifndef TALV_NATIVE_MESSAGE_API_H
#define TALV_NATIVE_MESSAGE_API_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TALV_NATIVE_MESSAGE_API_VERSION 1

typedef struct TalvNativeMessageApi
{
    /* TALV_NATIVE_MESSAGE_API_VERSION of the process that filled the table. */
    int32_t version;
    /* Copies the NUL-terminated UTF-8 text and delivers it to the port. False when the port is
     * closed or unknown, or the text is null or not UTF-8; nothing is delivered then. */
    bool (*postText)(int64_t port, const char *text);
} TalvNativeMessageApi;

#ifdef __cplusplus
}
#endif

#endif
