#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <sys/resource.h>

#include <csignal>

namespace talv::test {

// While it lives, no file this process writes may grow past `bytes`: a write beyond fails (EFBIG,
// with SIGXFSZ ignored) as it would on a full disk.
class FileSizeLimit final
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

// Path of a file under the source tree (fixtures).
QString sourcePath(const QString &relative);

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Writes a whole file; returns false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);

// Lines of a text file, without terminators; blank lines dropped.
QList<QByteArray> readLines(const QString &path);

// The requests the stand-in core received ({"method", "data", "default-value", "id"}), in order,
// from its journal (TALV_CORE_JOURNAL).
QList<QJsonObject> coreRequests(const QString &journal);

} // namespace talv::test
