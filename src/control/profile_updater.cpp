#include "control/profile_updater.h"
#include "control/log_category.h"

#include "base/app_path.h"
#include "control/profile_files.h"
#include "control/profile_validator.h"
#include "control/subscription_download.h"
#include "control/subscription_headers.h"
#include "records/date_time.h"
#include "service_api/error_toasts.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QStringDecoder>
#include <QTimer>

namespace talv {

namespace {

// Text with nothing but blank lines and comments: a core may well accept it, but it would
// replace a profile with nothing.
bool isBlank(const QString &text)
{
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        const QStringView trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#')))
            return false;
    }
    return true;
}

} // namespace

ProfileUpdater::ProfileUpdater(QNetworkAccessManager *network, ProfileValidator *validator,
                               QObject *parent)
    : QObject(parent), m_network(network), m_validator(validator)
{
}

ProfileUpdater::~ProfileUpdater() = default;

void ProfileUpdater::update(const Profile &profile, const QObject *context, Done<Profile> done)
{
    Done<Profile> finish = tiedTo(context, std::move(done));
    // The id names the file: one that cannot be a file name is refused before anything is
    // fetched.
    if (!AppPath::isValidProfileId(profile.id)) {
        QTimer::singleShot(
            0, this, [finish] { failed(QStringLiteral("the profile id is not valid"), finish); });
        return;
    }
    SubscriptionDownload::fetch(
        m_network, profile.url, this,
        [this, profile, finish](const Result<SubscriptionResponse> &result) {
            received(profile, result, finish);
        });
}

void ProfileUpdater::received(const Profile &profile, const Result<SubscriptionResponse> &result,
                              const Done<Profile> &done)
{
    if (!result) {
        failed(result.error().message, done);
        return;
    }
    const SubscriptionResponse &response = *result;
    // An error page is never a profile, whatever the core would make of it.
    if (!response.isSuccess()) {
        failed(
            QStringLiteral("the subscription server answered with status %1").arg(response.status),
            done);
        return;
    }
    for (const QByteArray &name :
         {QByteArrayLiteral("subscription-userinfo"), QByteArrayLiteral("content-disposition")}) {
        const std::optional<QByteArray> value = response.header(name);
        if (value && headerSentMoreThanOnce(name, *value)) {
            failed(QStringLiteral("the header %1 came with more than one value")
                       .arg(QString::fromLatin1(name)),
                   done);
            return;
        }
    }
    const Result<SubscriptionInfo> info =
        parseSubscriptionInfo(response.header("subscription-userinfo"));
    if (!info) {
        failed(info.error().message, done);
        return;
    }
    Profile updated = profile;
    if (!updated.label) {
        updated.label =
            fileNameFromDisposition(response.header("content-disposition")).value_or(profile.id);
    }
    updated.subscriptionInfo = *info;
    updated.isUpdating = false;
    store(updated, response.body, done);
}

void ProfileUpdater::save(const Profile &profile, const QByteArray &bytes, const QObject *context,
                          Done<Profile> done)
{
    store(profile, bytes, tiedTo(context, std::move(done)));
}

void ProfileUpdater::store(const Profile &profile, const QByteArray &bytes,
                           const Done<Profile> &done)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        QTimer::singleShot(0, this, [done] {
            failed(QStringLiteral("the subscription is not UTF-8 text"), done);
        });
        return;
    }
    if (isBlank(text)) {
        QTimer::singleShot(0, this, [done] {
            failed(QStringLiteral("the subscription holds no profile (empty or only comments)"),
                   done);
        });
        return;
    }
    if (!m_validator) {
        QTimer::singleShot(0, this, [done] {
            failed(QStringLiteral("nothing can validate the subscription"), done);
        });
        return;
    }
    m_validator->validate(text, this, [profile, bytes, done](const QString &objection) {
        if (!objection.isEmpty()) {
            failed(objection, done);
            return;
        }
        const Result<QString> written = ProfileFiles::write(profile, bytes);
        if (!written) {
            failed(written.error().message, done);
            return;
        }
        Profile saved = profile;
        saved.lastUpdateDate = DateTime::nowLocal();
        done(saved);
    });
}

void ProfileUpdater::check(const Profile &profile, const QObject *context, Done<> done)
{
    Done<> finish = tiedTo(context, std::move(done));
    // An empty file counts as none: it is what reading the time of a missing file leaves.
    if (ProfileFiles::hasContent(profile) || profile.url.isEmpty()) {
        QTimer::singleShot(0, this, [finish] { finish(succeeded()); });
        return;
    }
    update(profile, this, [finish](const Result<Profile> &result) {
        finish(result ? succeeded() : Result<>(result.error()));
    });
}

void ProfileUpdater::failed(const QString &error, const Done<Profile> &done)
{
    qCDebug(controlLog).noquote() << QStringLiteral("❌ 文件下载/更新失败: ") + error;
    ErrorToasts::instance().show(QString::fromUtf8(failureToast));
    done(Result<Profile>::failure(error));
}

} // namespace talv
