// Waits a minute and ends: a child that outlives its parent unless something ends it.
#include <windows.h>

int wmain()
{
    Sleep(60000);
    return 0;
}
