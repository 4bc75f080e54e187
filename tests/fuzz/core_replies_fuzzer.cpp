// Text as the core might answer getProxies, getExternalProviders, getTraffic and getDelay, and a
// connection record: each reader may reject its input (RecordError, std::runtime_error), never
// crash; what it accepts can be written and shown again.
#include "core_bridge/core_replies.h"
#include "records/connection.h"
#include "records/record.h"
#include "records/record_error.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

using namespace talv;

namespace {

template <class Read> void attempt(Read read)
{
    try {
        read();
    } catch (const RecordError &) {
    } catch (const std::runtime_error &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    attempt([&] {
        for (const Group &group : CoreReplies::readProxies(text)) {
            (void)group.toJson().toJsonText();
            (void)group.toText();
        }
    });
    attempt([&] {
        for (const ExternalProvider &provider : CoreReplies::readExternalProviders(text)) {
            (void)provider.toJson().toJsonText();
            (void)provider.toText();
        }
    });
    attempt([&] { (void)CoreReplies::readTraffic(text).toText(); });
    attempt([&] { (void)CoreReplies::readDelay(text).toText(); });
    attempt([&] {
        const Connection connection = records::fromJsonText<Connection>(bytes);
        (void)connection.toJson().toJsonText();
        (void)connection.toText();
    });
    return 0;
}
