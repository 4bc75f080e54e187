#pragma once

#include "base/done.h"
#include "records/json_value.h"
#include "service_api/error_codes.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace talv {

class ApiClient;

// What one record read asks for: the path to GET, the label of the message shown when the
// service does not hand the record out, and, when not empty, the label of a debug line that
// shows every answer.
struct RecordRead final
{
    QString path;
    QString toastLabel;
    QString debugLabel;
};

// GETs `read.path` through `client` (a null client fails at once). Status 200 with "ret" 1: the
// answer's "data". Any other answer shows `read.toastLabel` coded AU11 and gives none. An HTTP
// failure is an error.
void fetchRecordData(ApiClient *client, QObject *context, const RecordRead &read,
                     Done<std::optional<JsonValue>> done);

// Reads one record of kind `R` as `fetchRecordData` does and turns its "data" into the record
// with `R::fromServiceJson`; a "data" that is not such a record is an error. `onRecord` hears a
// record read well before `done` is given it.
template <class R>
void fetchRecord(ApiClient *client, QObject *context, const RecordRead &read,
                 std::function<void(const R &)> onRecord, Done<std::optional<R>> done)
{
    using Answer = Result<std::optional<R>>;
    fetchRecordData(client, context, read,
                    [onRecord = std::move(onRecord),
                     done = std::move(done)](const Result<std::optional<JsonValue>> &data) {
                        if (!data) {
                            done(data.error());
                            return;
                        }
                        if (!data.value()) {
                            done(Answer(std::nullopt));
                            return;
                        }
                        std::optional<R> record;
                        try {
                            record = R::fromServiceJson(*data.value());
                        } catch (...) {
                            done(errorOf(std::current_exception()));
                            return;
                        }
                        if (onRecord)
                            onRecord(*record);
                        done(Answer(std::move(record)));
                    });
}

} // namespace talv
