#include "runner/engine_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace talv {

namespace {

#ifdef _WIN32
using Handle = HMODULE;

Handle openLibrary(const PathString &file, std::string &detail)
{
    Handle handle = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!handle)
        detail = "error " + std::to_string(GetLastError());
    return handle;
}

TalvEngineApiFunction lookUp(Handle handle)
{
    return reinterpret_cast<TalvEngineApiFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(handle, TALV_ENGINE_API_NAME)));
}
#else
using Handle = void *;

Handle openLibrary(const PathString &file, std::string &detail)
{
    Handle handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        detail = dlerror();
    return handle;
}

TalvEngineApiFunction lookUp(Handle handle)
{
    return reinterpret_cast<TalvEngineApiFunction>(dlsym(handle, TALV_ENGINE_API_NAME));
}
#endif

} // namespace

EngineLibrary EngineLibrary::load(const PathString &file)
{
    EngineLibrary library;
    Handle handle = openLibrary(file, library.m_detail);
    if (!handle) {
        library.m_failure = Failure::cannotLoad;
        return library;
    }
    const TalvEngineApiFunction entry = lookUp(handle);
    const TalvEngineApi *api = entry ? entry() : nullptr;
    if (!api) {
        library.m_failure = Failure::noEntry;
        return library;
    }
    if (api->version != TALV_ENGINE_API_VERSION) {
        library.m_failure = Failure::otherVersion;
        return library;
    }
    library.m_api = api;
    return library;
}

std::string EngineLibrary::failureText(const std::string &shownName) const
{
    switch (m_failure) {
    case Failure::none:
        break;
    case Failure::cannotLoad:
        return "TALVERO: cannot load the application " + shownName + ": " + m_detail;
    case Failure::noEntry:
        return "TALVERO: the application " + shownName + " has no entry " TALV_ENGINE_API_NAME;
    case Failure::otherVersion:
        return "TALVERO: the application " + shownName + " speaks another engine version";
    }
    return {};
}

} // namespace talv
