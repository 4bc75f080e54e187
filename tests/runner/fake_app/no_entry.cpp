// A library without the application entry.
extern "C" __attribute__((visibility("default"))) int talv_something_else()
{
    return 0;
}
