#include "records/profile.h"

#include <QDateTime>

#include <atomic>

namespace talv {

namespace {

// The clock reading, or one more than the last id handed out when the clock has not moved on.
qint64 nextIdAfter(qint64 nowMs)
{
    static std::atomic<qint64> last{0};
    qint64 previous = last.load();
    qint64 next = 0;
    do {
        next = nowMs > previous ? nowMs : previous + 1;
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

} // namespace

Profile Profile::fromUrl(const QString &url)
{
    Profile profile;
    profile.id = QString::number(nextIdAfter(QDateTime::currentMSecsSinceEpoch()));
    profile.url = url;
    profile.autoUpdateDuration = oneDay;
    return profile;
}

} // namespace talv
