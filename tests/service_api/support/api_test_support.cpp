#include "service_api/support/api_test_support.h"

#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <openssl/bio.h>
#include <openssl/core_dispatch.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace talv::test {

namespace {

QMutex captureMutex;
QStringList captured;
QtMessageHandler previousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&captureMutex);
        captured.append(message);
    }
    (void)type;
    (void)context;
}

QByteArray bioText(BIO *bio)
{
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(length));
}

} // namespace

LogCapture::LogCapture()
{
    clear();
    previousHandler = qInstallMessageHandler(captureHandler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previousHandler);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&captureMutex);
    return captured;
}

int LogCapture::count(const QString &part) const
{
    int n = 0;
    for (const QString &line : lines())
        n += line.contains(part) ? 1 : 0;
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&captureMutex);
    captured.clear();
}

RsaKeyPair makeRsaKeyPair(int bits)
{
    RsaKeyPair pair;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(unsigned(bits)),
                                                            &EVP_PKEY_free);
    if (!key)
        return pair;
    std::unique_ptr<BIO, decltype(&BIO_free)> privateBio(BIO_new(BIO_s_mem()), &BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> publicBio(BIO_new(BIO_s_mem()), &BIO_free);
    // PKCS#1 form, as the deployment's key file holds it.
    std::unique_ptr<OSSL_ENCODER_CTX, decltype(&OSSL_ENCODER_CTX_free)> encoder(
        OSSL_ENCODER_CTX_new_for_pkey(key.get(), OSSL_KEYMGMT_SELECT_KEYPAIR, "PEM",
                                      "type-specific", nullptr),
        &OSSL_ENCODER_CTX_free);
    if (encoder && OSSL_ENCODER_to_bio(encoder.get(), privateBio.get()) == 1)
        pair.privatePem = bioText(privateBio.get());
    if (PEM_write_bio_PUBKEY(publicBio.get(), key.get()) == 1)
        pair.publicPem = bioText(publicBio.get());
    return pair;
}

std::optional<ApiResult> waitForResult(const std::function<void(ApiCallback)> &start, int timeoutMs)
{
    std::optional<ApiResult> result;
    start([&result](const ApiResult &r) { result = r; });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, timeoutMs);
    return result;
}

QString opensslProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("openssl"));
}

std::optional<QByteArray> runOpenssl(const QStringList &arguments, const QByteArray &input)
{
    const QString program = opensslProgram();
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return std::nullopt;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

} // namespace talv::test
