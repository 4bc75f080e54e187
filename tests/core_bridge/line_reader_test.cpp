/*
 * Feeds byte sequences to a LineReader in chosen pieces and compares the decoded lines and the
 * number of dropped ones. A table drives most checks: the reads of a row are fed in order,
 * finish() ends the input, and the lines from both are judged together. A second test sends far
 * more bytes than its cap allows and then checks that the following line is still read whole.
 */
#include "core_bridge/line_reader.h"

#include <gtest/gtest.h>

#include <vector>

using namespace talv;

namespace {

struct Case
{
    const char *name;
    std::vector<QByteArray> reads; // the input, in separate reads
    QStringList lines;             // every line, including the one delivered at end of input
    qsizetype cap = LineReader::defaultMaxLineBytes;
    qsizetype dropped = 0;
    int linesBeforeFinish = -1; // when set: how many lines the reads alone complete
};

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const QString kBad = QString(QChar(0xFFFD));

} // namespace

TEST(LineReader, CasesTable)
{
    const QByteArray ni = "\xe4\xbd\xa0"; // 你
    const QByteArray emoji = "\xf0\x9f\x98\x80";
    // The cap counts bytes without the terminator: with a cap of 8, "01234567" is kept, three
    // 3-byte characters make 9 and are dropped, and two make 6 and stay.
    const Case cases[] = {
        {"three terminators", {"a\nb\r\nc\rd\n"}, {"a", "b", "c", "d"}},
        {"crlf split across reads", {"a\r", "\nb\n"}, {"a", "b"}},
        {"cr then cr is an empty line", {"a\r\rb\n"}, {"a", "", "b"}},
        {"cr at the end of one read, text in the next", {"a\r", "b\n"}, {"a", "b"}},
        {"blank lines are lines", {"\n \n"}, {"", " "}},
        {"multi-byte character split in two reads",
         {"x" + ni.left(1), ni.mid(1) + "y\n"},
         {u("x你y")}},
        {"four-byte character byte by byte",
         {emoji.mid(0, 1), emoji.mid(1, 1), emoji.mid(2, 1), emoji.mid(3, 1) + "\n"},
         {u("\xf0\x9f\x98\x80")}},
        {"malformed bytes become U+FFFD",
         {"a\xff"
          "b\n"},
         {"a" + kBad + "b"}},
        {"cut sequence at the end of a read keeps the next byte",
         {"a" + ni.left(1), "z\n"},
         {"a" + kBad + "z"}},
        {"sequence cut by the terminator does not leak into the next line",
         {ni.left(2) + "\nz\n"},
         {kBad + kBad, "z"}},
        {"unterminated last line comes at the end",
         {"a\nlast"},
         {"a", "last"},
         LineReader::defaultMaxLineBytes,
         0,
         1},
        {"unterminated last line with a cut character", {"a\n" + ni.left(1)}, {"a", kBad}},
        {"a trailing cr leaves nothing behind", {"a\r"}, {"a"}},
        {"over-long line dropped, the next one read", {"0123456789abc\nshort\n"}, {"short"}, 8, 1},
        {"over-long line over several reads", {"01234", "56789", "abc\r\nok\n"}, {"ok"}, 8, 1},
        {"a line exactly at the cap is kept", {"01234567\n"}, {"01234567"}, 8, 0},
        {"over-long unterminated line dropped at the end", {"ok\n0123456789"}, {"ok"}, 8, 1},
        {"cap counts bytes, not characters",
         {ni + ni + ni + "\n" + ni + ni + "\n"},
         {u("你你")},
         8,
         1},
    };
    for (const Case &c : cases) {
        // A fresh reader for each row keeps a pending "\r", half a character or the drop count
        // from reaching the next row.
        LineReader reader(c.cap);
        QStringList got;
        for (const QByteArray &read : c.reads)
            got += reader.feed(read);
        // Checked before finish(), which can add a line: "a\nlast" has given 1 line here and 2
        // afterwards.
        if (c.linesBeforeFinish >= 0) {
            EXPECT_EQ(got.size(), c.linesBeforeFinish) << c.name;
        }
        got += reader.finish();
        EXPECT_EQ(got, c.lines) << c.name;
        EXPECT_EQ(reader.droppedLines(), c.dropped) << c.name;
    }
}

TEST(LineReader, DroppingKeepsMemoryBoundedAndRecovers)
{
    LineReader reader(1024);
    const QByteArray chunk(64 * 1024, 'x');
    // The first chunk alone is 64 times the cap; the other 255 continue the same line, so the
    // count below must stay at 1.
    for (int i = 0; i < 256; ++i) // 16 MiB without a terminator
        EXPECT_TRUE(reader.feed(chunk).isEmpty());
    EXPECT_EQ(reader.droppedLines(), 1);
    // The rest of the dropped line is discarded up to its terminator; the next line is whole.
    EXPECT_EQ(reader.feed("tail\n{\"a\":1}\n"), QStringList({u("{\"a\":1}")}));
}
