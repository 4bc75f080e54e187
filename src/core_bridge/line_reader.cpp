/*
 * Collects bytes until a terminator and hands out each finished line as text. feed cuts the input
 * into segments, append stores them under the size cap and endLine emits or discards the line. The
 * unfinished line and both flags carry over from one read to the next.
 */
#include "core_bridge/line_reader.h"
#include "core_bridge/log_category.h"

#include <QDebug>

namespace talv {

LineReader::LineReader(qsizetype maxLineBytes) : m_maxLineBytes(maxLineBytes) {}

QStringList LineReader::feed(QByteArrayView bytes)
{
    QStringList lines;
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    while (pos < size) {
        // Joins a "\r\n" split over two reads: "a\r" gives the line "a" at once, and of a
        // following "\nb" only "b" is kept.
        if (m_afterCr) {
            m_afterCr = false;
            if (data[pos] == '\n') {
                ++pos;
                continue;
            }
        }
        qsizetype end = pos;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        append(bytes.sliced(pos, end - pos));
        if (end == size)
            break;
        endLine(lines);
        m_afterCr = data[end] == '\r';
        pos = end + 1;
    }
    return lines;
}

QStringList LineReader::finish()
{
    QStringList lines;
    // A dropped line has no bytes left, but endLine must still run to clear m_dropping before new
    // input.
    if (m_dropping || !m_line.isEmpty())
        endLine(lines);
    m_afterCr = false;
    return lines;
}

void LineReader::append(QByteArrayView segment)
{
    if (m_dropping || segment.isEmpty())
        return;
    // Subtracting avoids an overflow of the sum. With a cap of 10 and 8 bytes held, 2 more fit and
    // 3 drop the line.
    if (segment.size() > m_maxLineBytes - m_line.size()) {
        qCWarning(coreBridgeLog).noquote()
            << QStringLiteral("LineReader: dropped a line of more than %1 bytes")
                   .arg(m_maxLineBytes);
        m_dropping = true;
        ++m_droppedLines;
        m_line = QByteArray(); // give the memory back now, not at the next line
        return;
    }
    m_line.append(segment);
}

void LineReader::endLine(QStringList &out)
{
    if (m_dropping)
        m_dropping = false;
    else
        out.append(QString::fromUtf8(m_line));
    m_line.clear();
}

} // namespace talv
