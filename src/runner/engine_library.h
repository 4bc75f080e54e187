#pragma once

#include "app/engine_api.h"
#include "runner/engine_project.h"

#include <string>

namespace talv {

// The application library, loaded from a file at run time, with its engine table. It stays
// loaded until the process ends.
class EngineLibrary final
{
public:
    enum class Failure { none, cannotLoad, noEntry, otherVersion };

    static EngineLibrary load(const PathString &file);

    [[nodiscard]] const TalvEngineApi *api() const { return m_api; }
    [[nodiscard]] Failure failure() const { return m_failure; }
    // The system's reason when the file cannot be loaded.
    [[nodiscard]] const std::string &detail() const { return m_detail; }
    // One line for standard error, naming `shownName` as the library.
    [[nodiscard]] std::string failureText(const std::string &shownName) const;

private:
    const TalvEngineApi *m_api = nullptr;
    Failure m_failure = Failure::none;
    std::string m_detail;
};

} // namespace talv
