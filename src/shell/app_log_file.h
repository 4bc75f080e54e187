#pragma once

#include "records/result.h"

#include <QString>

namespace talv {

// The application's log file in the documents folder, created afresh at every start: it holds
// only its header, nothing of an earlier run. The lines the client prints go to the debug output.
class AppLogFile final
{
public:
    static constexpr const char *fileName = "app_log.txt";
    static constexpr const char *header = "VANTOR log";

    // Sets the file to <documents>/app_log.txt, prints its path and replaces the file's whole
    // content by the header (creating the file, and the documents folder, when missing).
    // False when the documents folder is unknown or the write fails; errorString() says why.
    bool init();

    // The log file's path; empty before init().
    [[nodiscard]] const QString &file() const { return m_file; }
    [[nodiscard]] const QString &errorString() const { return m_error; }

private:
    QString m_file;
    QString m_error;
};

// Start-up's log set-up: a fresh log file. Yields its path, or the reason it failed (start-up
// ends then).
[[nodiscard]] Result<QString> initAppLog();

} // namespace talv
