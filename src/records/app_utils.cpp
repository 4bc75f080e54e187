/*
 * Turns a label into the next one of a numbered series by arithmetic on its text;
 * Config::uniqueLabel calls it until a label is free.
 */
#include "records/app_utils.h"

namespace talv {

namespace {

// QChar::isDigit would also accept digits of other scripts, which the carry in incremented() does
// not handle.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// `digits` plus one, without leading zeros.
QString incremented(QStringView digits)
{
    // The last digit stays even when it is zero, so 000 is cut to 0 and becomes 1.
    qsizetype first = 0;
    while (first + 1 < digits.size() && digits[first] == QLatin1Char('0'))
        ++first;
    QString number = digits.mid(first).toString();
    for (qsizetype i = number.size() - 1; i >= 0; --i) {
        if (number[i] != QLatin1Char('9')) {
            number[i] = QChar(number[i].unicode() + 1);
            return number;
        }
        number[i] = QLatin1Char('0');
    }
    // Only nines get here: 99 has turned into 00, and the 1 in front makes 100.
    return QLatin1Char('1') + number;
}

} // namespace

QString AppUtils::nextLabel(const QString &text)
{
    // A bracketed decimal number at the very end: "(", digits, ")".
    if (text.endsWith(QLatin1Char(')'))) {
        qsizetype start = text.size() - 1;
        while (start > 0 && isAsciiDigit(text[start - 1]))
            --start;
        const qsizetype digitCount = text.size() - 1 - start;
        if (digitCount > 0 && start > 0 && text[start - 1] == QLatin1Char('(')) {
            return text.left(start) + incremented(QStringView(text).mid(start, digitCount)) +
                   QLatin1Char(')');
        }
    }
    return text + QStringLiteral("(1)");
}

} // namespace talv
