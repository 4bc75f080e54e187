#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

namespace talv {

// Turns a byte stream into whole text lines. The stream is read as UTF-8 (a character whose
// bytes arrive in two reads decodes correctly, a malformed sequence becomes U+FFFD); a line ends
// at "\n", "\r\n" or "\r" and the terminator is not part of it. A line longer than the cap is
// dropped whole: its bytes are discarded up to the next terminator, so a peer that never ends a
// line cannot make the reader grow without bound.
//
// Lines are framed on the bytes and each whole line is decoded at once. The terminator bytes
// never occur inside a UTF-8 sequence, so this gives the text of decoding the stream and then
// splitting it, without carrying decoder state across reads (Qt 6.4's stateful decoder loses the
// byte that follows a sequence cut short at the end of a read).
class LineReader final
{
public:
    static constexpr qsizetype defaultMaxLineBytes = qsizetype(64) * 1024 * 1024;

    explicit LineReader(qsizetype maxLineBytes = defaultMaxLineBytes);

    // The lines completed by `bytes`, in order.
    [[nodiscard]] QStringList feed(QByteArrayView bytes);
    // End of input: the last line when it was not terminated (nothing otherwise).
    [[nodiscard]] QStringList finish();

    void setMaxLineBytes(qsizetype maxLineBytes) { m_maxLineBytes = maxLineBytes; }
    [[nodiscard]] qsizetype maxLineBytes() const { return m_maxLineBytes; }
    // How many over-long lines were dropped so far.
    [[nodiscard]] qsizetype droppedLines() const { return m_droppedLines; }

private:
    void append(QByteArrayView segment);
    void endLine(QStringList &out);

    QByteArray m_line; // the bytes of the current line so far
    qsizetype m_maxLineBytes;
    qsizetype m_droppedLines = 0;
    bool m_dropping = false; // discarding the rest of an over-long line
    bool m_afterCr = false;  // the last byte seen was "\r": a "\n" right after it ends nothing
};

} // namespace talv
