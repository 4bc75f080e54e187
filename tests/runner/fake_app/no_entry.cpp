// A library without the engine table.
extern "C" __attribute__((visibility("default"))) int talv_something_else()
{
    return 0;
}
