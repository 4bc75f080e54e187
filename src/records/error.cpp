/*
 * Joins an Error's message and bracketed code into one text.
 */
#include "records/error.h"

namespace talv {

QString Error::text() const
{
    const QString c = code.trimmed();
    // A blank code counts as none; the message then stays untrimmed.
    if (c.isEmpty())
        return message;
    const QString m = message.trimmed();
    if (m.isEmpty())
        return QLatin1Char('[') + c + QLatin1Char(']');
    return m + QStringLiteral(" [") + c + QLatin1Char(']');
}

} // namespace talv
