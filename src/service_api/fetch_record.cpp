/*
 * Reads one record's JSON from the service and sorts the outcome into an error, an answer without
 * a record, or the record's "data".
 */
#include "service_api/fetch_record.h"
#include "service_api/log_category.h"

#include "service_api/api_client.h"
#include "service_api/error_codes.h"
#include "service_api/overlay_requests.h"
#include "service_api/service_answer.h"

#include <QDebug>

namespace talv {

void fetchRecordData(ApiClient *client, QObject *context, const RecordRead &read,
                     Done<std::optional<JsonValue>> done)
{
    using Answer = Result<std::optional<JsonValue>>;
    // Here `done` runs before the function returns, so callers must be ready for it at once.
    if (!client) {
        done(otherError(QStringLiteral("the API client is gone")));
        return;
    }
    client->get(read.path, {}, context, [read, done](const ApiResult &result) {
        if (!result.ok()) {
            done(apiError(result.error()));
            return;
        }
        const ApiResponse &response = result.value();
        if (!read.debugLabel.isEmpty()) {
            qCDebug(serviceApiLog).noquote() << read.debugLabel + response.toText() +
                                                    QStringLiteral("   response.statusCode-----") +
                                                    QString::number(response.statusCode) +
                                                    QLatin1Char(' ');
        }
        const JsonValue answer = response.object();
        // Both tests must pass: a 200 answer whose "ret" is not 1 still counts as a refusal.
        if (response.statusCode != 200 || !service_answer::retIsOne(answer)) {
            OverlayRequests::instance().toast(
                formatCodedMessage(read.toastLabel, error_code::AU11));
            // An empty success, not an error: `fetchRecord` passes it on as "no record".
            done(Answer(std::nullopt));
            return;
        }
        // "data" is handed over unchecked; `fetchRecord` finds out in `R::fromServiceJson` whether
        // it is a record.
        done(Answer(answer.value(QStringLiteral("data"))));
    });
}

} // namespace talv
