#include "shell/app_log_file.h"
#include "shell/log_category.h"

#include "base/app_path.h"
#include "platform/atomic_file.h"

#include <QDebug>
#include <QDir>

namespace talv {

bool AppLogFile::init()
{
    m_error.clear();
    QString folder;
    try {
        folder = AppPath::documentsFolder();
    } catch (const PathError &error) {
        m_error = QString::fromUtf8(error.what());
        return false;
    }
    m_file = folder + QLatin1Char('/') + QLatin1String(fileName);
    qCDebug(shellLog).noquote() << QStringLiteral("SD日志路径：") + m_file;

    // A new file replaces the old one whole, so a longer log of an earlier run never shows
    // through. It is written at every start and is not flushed to the disk on its own.
    QDir().mkpath(folder);
    const QByteArray bytes = QByteArray(header);
    const Result<> written =
        AtomicFile::write(m_file, bytes, AtomicFile::Access::usual, AtomicFile::Flush::no);
    if (!written) {
        m_error = written.error().message;
        return false;
    }
    return true;
}

Result<QString> initAppLog()
{
    AppLogFile log;
    if (!log.init()) {
        qCWarning(shellLog).noquote() << "[App] log file failed:" << log.errorString();
        return Result<QString>::failure(log.errorString());
    }
    return log.file();
}

} // namespace talv
