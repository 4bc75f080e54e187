#include "runner/font_config_warmer.h"

#include <dlfcn.h>

namespace talv {

FontConfigWarmer::FontConfigWarmer()
{
    // Loaded here, before the application library: a load waits for any other load under way, so
    // loading it on the thread would wait for the whole application library. The toolkit loads
    // the same library later and finds it in place.
    void *library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return;
    using Init = int (*)();
    if (auto init = reinterpret_cast<Init>(dlsym(library, "FcInit")))
        m_thread = std::thread(init);
}

FontConfigWarmer::~FontConfigWarmer()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace talv
