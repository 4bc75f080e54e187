#pragma once

#include <thread>

namespace talv {

// Reads the system's font configuration on a thread of its own while the application library
// loads: the first window measures text, and reading the configuration (dozens of files) would
// otherwise hold it back by milliseconds. Reading it here only fills the font library's own
// shared configuration, which the toolkit then finds ready; where the library is missing,
// nothing happens. The thread is joined when this object goes.
class FontConfigWarmer final
{
public:
    FontConfigWarmer();
    ~FontConfigWarmer();
    FontConfigWarmer(const FontConfigWarmer &) = delete;
    FontConfigWarmer &operator=(const FontConfigWarmer &) = delete;

private:
    std::thread m_thread;
};

} // namespace talv
