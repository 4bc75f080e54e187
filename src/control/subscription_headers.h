#pragma once

#include "records/result.h"
#include "records/subscription_info.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace talv {

// Readers of the response headers that come with a subscription download.

// The usage figures of a "subscription-userinfo" header ("upload=1; download=2; total=30;
// expire=40"). No header gives four zeros. Parts are split at ";" and trimmed, then split at "=":
// the first piece is the key, the second the value. A value that is not a decimal 64-bit integer
// counts as absent; a later part with the same key wins; unknown keys are ignored and keys compare
// exactly. A part without "=" (an empty one included, as after a trailing ";") fails the reading.
[[nodiscard]] Result<SubscriptionInfo>
parseSubscriptionInfo(const std::optional<QByteArray> &header);

// The file name of a "content-disposition" header: the "filename*" parameter's value after its
// "''" (charset and empty language), percent-decoded as UTF-8; else the "filename" parameter
// unchanged (unquoted); else none. Parameter names compare without regard to case. An extended
// value whose escapes are not UTF-8 is passed over as if it were absent.
[[nodiscard]] std::optional<QString>
fileNameFromDisposition(const std::optional<QByteArray> &header);

// Whether a subscription header's value, as the network stack hands it over, may hold more than
// one value. A header sent more than once arrives as one value, the values joined with ", ", and
// a joined value can read as a valid one (the second value's first part swallowed by the first's
// last). No figure of "subscription-userinfo" holds a comma, nor does a "content-disposition"
// outside its quoted strings, so such a comma counts as a second value. Other names: false.
[[nodiscard]] bool headerSentMoreThanOnce(const QByteArray &name, const QByteArray &value);

} // namespace talv
