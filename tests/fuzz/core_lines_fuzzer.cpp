// Bytes as the core might send them: split into reads, framed into lines, each line read as a
// reply (and a `message` reply's text as a pushed message with its payload), and each line on
// its own as a pushed message. Readers may reject their input (RecordError), never crash. The
// framing must not depend on how the bytes were split into reads.
#include "core_bridge/line_reader.h"
#include "records/action_result.h"
#include "records/app_message.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace talv;

namespace {

void readMessage(const QString &text)
{
    try {
        if (const std::optional<AppMessage> message = AppMessage::parse(text)) {
            (void)message->toText();
            (void)message->readPayload();
        }
    } catch (const RecordError &) {
    }
}

void readLine(const QString &line)
{
    try {
        const ActionResult result = records::fromJsonText<ActionResult>(line.trimmed().toUtf8());
        (void)result.toJson().toJsonText();
        (void)result.toText();
        if (result.method == ActionMethod::message && result.data.isString())
            readMessage(result.data.toString());
    } catch (const RecordError &) {
    }
    readMessage(line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first byte chooses the size of the reads, the second a small line cap.
    const qsizetype readSize = 1 + data[0] % 17;
    const qsizetype cap = data[1] < 128 ? 64 + data[1] : LineReader::defaultMaxLineBytes;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 2, qsizetype(size) - 2);

    LineReader whole(cap);
    QStringList expected = whole.feed(bytes);
    expected += whole.finish();

    LineReader pieces(cap);
    QStringList lines;
    for (qsizetype pos = 0; pos < bytes.size(); pos += readSize)
        lines += pieces.feed(bytes.sliced(pos, std::min(readSize, bytes.size() - pos)));
    lines += pieces.finish();

    if (lines != expected || pieces.droppedLines() != whole.droppedLines())
        std::abort();
    for (const QString &line : lines) {
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
            std::abort();
        readLine(line);
    }
    return 0;
}
