#include "test_sealer.h"

#include "records/stored_secret.h"

namespace talv::test {

namespace {

const QByteArray marker("sealed:");

QByteArray scrambled(QByteArray bytes)
{
    for (char &c : bytes)
        c = char(c ^ 0x5a);
    return bytes;
}

} // namespace

TestSealer::TestSealer()
{
    installSecretSealer(SecretSealer{
        [](const QByteArray &clear) -> std::optional<QByteArray> { return seal(clear); },
        [](const QByteArray &sealed) -> std::optional<QByteArray> {
            if (!sealed.startsWith(marker))
                return std::nullopt;
            return scrambled(sealed.mid(marker.size()));
        }});
}

TestSealer::~TestSealer()
{
    installSecretSealer({});
}

QByteArray TestSealer::seal(const QByteArray &clear)
{
    return marker + scrambled(clear);
}

} // namespace talv::test
