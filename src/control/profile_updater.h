#pragma once

#include "base/done.h"
#include "records/profile.h"
#include "records/result.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

class QNetworkAccessManager;

namespace talv {

class ProfileValidator;
struct SubscriptionResponse;

// Downloads, checks and stores the content of profiles.
//
// A download becomes the profile's file only when everything went well: the server answered
// with a 2xx status within the time limit and the size limit, the headers could be read, the
// body is UTF-8 text and the core accepted it. Anything else leaves the old file (and the stored
// record) as it was, prints the reason and asks for the toast "订阅失败：SB02".
class ProfileUpdater final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *failureToast = "订阅失败：SB02";

    ProfileUpdater(QNetworkAccessManager *network, ProfileValidator *validator,
                   QObject *parent = nullptr);
    ~ProfileUpdater() override;

    // Downloads the profile's url and stores the body as its file. The result is a copy of the
    // profile with the label (kept when it has one, else the file name the server sent, else the
    // id), the usage figures of the "subscription-userinfo" header, isUpdating false and
    // lastUpdateDate now. `done` runs unless `context` is gone by then.
    void update(const Profile &profile, const QObject *context, Done<Profile> done);
    // Has the core judge `bytes` and stores them as the profile's file; the result is the
    // profile with lastUpdateDate now.
    void save(const Profile &profile, const QByteArray &bytes, const QObject *context,
              Done<Profile> done);
    // Downloads the content when the profile has a url and no file, or only an empty one.
    void check(const Profile &profile, const QObject *context, Done<> done);

private:
    void received(const Profile &profile, const Result<SubscriptionResponse> &result,
                  const Done<Profile> &done);
    void store(const Profile &profile, const QByteArray &bytes, const Done<Profile> &done);
    static void failed(const QString &error, const Done<Profile> &done);

    QPointer<QNetworkAccessManager> m_network;
    ProfileValidator *m_validator;
};

} // namespace talv
