// A profile address from a picture of a QR code: real pictures drawn with the kit's QR renderer,
// read through the controller, the code-scanning facility and the decoder.

#include "control/app_controller.h"
#include "control/ui_services.h"
#include "media/media_code_scanners.h"
#include "platform/code_scanners.h"
#include "support/controller_stack.h"
#include "ui_kit/qr_code_view.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace talv;

namespace {

// The kit as the controller sees it: the dialogs and toasts it was asked for; every question is
// cancelled, so nothing is imported.
class RecordingUi final : public UiServices
{
public:
    void showConfirmDialog(const QString &, const QString &text,
                           std::function<void(std::optional<bool>)> answer) override
    {
        dialogs << text;
        answer(false);
    }
    void showToast(const QString &text) override { toasts << text; }
    bool openUrl(const QUrl &) override { return true; }
    void pickImage(std::function<void(std::optional<QString>)> picked) override
    {
        ++picks;
        picked(pick);
    }
    QString message(const QString &english, const QString &key) const override
    {
        return key + QLatin1Char(':') + english;
    }

    std::optional<QString> pick;
    int picks = 0;
    QStringList dialogs;
    QStringList toasts;
};

const QString invalidCode = QStringLiteral("pleaseUploadValidQrcode:Please upload a valid QR code");

class QrImageImportTest : public testing::Test, protected talv::test::ControllerStack
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        UiServices::install(ui);
        CodeScanners::install(std::make_shared<MediaCodeScanners>());
        buildController();
    }
    void TearDown() override
    {
        dropController();
        CodeScanners::install(nullptr);
        UiServices::install(nullptr);
    }

    // A picture of `size` on white with the code of `text` (none when empty) at `at`.
    QString picture(const QString &name, QSize size, const QString &text, QPoint at = {40, 40},
                    QImage::Format format = QImage::Format_RGB32)
    {
        QImage image(size, format);
        image.fill(Qt::white);
        if (!text.isEmpty()) {
            QPainter painter(&image);
            painter.drawImage(at, QrCodeView::render(text, 300, Qt::white));
        }
        const QString path = dir.filePath(name);
        QImageWriter writer(path);
        writer.setCompression(1);
        EXPECT_TRUE(writer.write(image)) << qPrintable(writer.errorString());
        return path;
    }

    Result<> import(std::optional<QString> path)
    {
        std::optional<Result<>> result;
        controller->addProfileFromQrImage([&](const Result<> &outcome) { result = outcome; },
                                          std::move(path));
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
        return result.value_or(failed(QStringLiteral("no answer")));
    }

    QTemporaryDir dir;
    std::shared_ptr<RecordingUi> ui = std::make_shared<RecordingUi>();
};

TEST_F(QrImageImportTest, OnlyHttpLinksReachTheProfileLinkQuestionAndEverythingElseIsRefused)
{
    const QString link = QStringLiteral("https://sub.example/api/v1/client/subscribe?token=a%20b");
    QFile garbage(dir.filePath(QStringLiteral("garbage.png")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("\x89PNG\r\n\x1a\n not really a picture");
    garbage.close();

    struct Case
    {
        const char *what;
        QString path;
        std::optional<QString> asked; // the address of the profile-link question, or the toast
    };
    const Case cases[] = {
        {"https link", picture(QStringLiteral("https.png"), {400, 400}, link), link},
        {"http link, JPEG",
         picture(QStringLiteral("http.jpg"), {640, 480}, QStringLiteral("http://h.example/p"),
                 {200, 100}),
         QStringLiteral("http://h.example/p")},
        {"link of a translucent picture",
         picture(QStringLiteral("alpha.png"), {400, 400}, QStringLiteral("http://h.example/a"),
                 {40, 40}, QImage::Format_ARGB32),
         QStringLiteral("http://h.example/a")},
        {"ftp link (no download over ftp)",
         picture(QStringLiteral("ftp.png"), {400, 400}, QStringLiteral("ftp://h.example/p")),
         std::nullopt},
        {"upper-case scheme",
         picture(QStringLiteral("upper.png"), {400, 400}, QStringLiteral("HTTPS://h.example/p")),
         std::nullopt},
        {"a link further in the text",
         picture(QStringLiteral("inner.png"), {400, 400}, QStringLiteral("see http://h.example")),
         std::nullopt},
        {"login code of a desktop",
         picture(QStringLiteral("json.png"), {400, 400},
                 QStringLiteral(R"({"deviceCode":"abc","deviceName":"PC"})")),
         std::nullopt},
        {"no code", picture(QStringLiteral("blank.png"), {400, 400}, QString()), std::nullopt},
        {"too many pixels, though with a code",
         picture(QStringLiteral("huge.png"), {4900, 4900}, link, {2000, 2000},
                 QImage::Format_Grayscale8),
         std::nullopt},
        {"too wide", picture(QStringLiteral("wide.png"), {16385, 4}, QString()), std::nullopt},
        {"not a picture", garbage.fileName(), std::nullopt},
        {"missing file", dir.filePath(QStringLiteral("gone.png")), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui->dialogs.clear();
        ui->toasts.clear();
        const Result<> result = import(c.path);
        if (c.asked) {
            EXPECT_TRUE(result.ok()) << qPrintable(result.error().message);
            ASSERT_EQ(ui->dialogs.size(), 1);
            EXPECT_TRUE(
                ui->dialogs.first().contains(QLatin1Char(' ') + *c.asked + QLatin1Char(' ')))
                << qPrintable(ui->dialogs.first());
            EXPECT_TRUE(ui->toasts.isEmpty());
        } else {
            EXPECT_FALSE(result.ok());
            EXPECT_TRUE(ui->dialogs.isEmpty());
            EXPECT_EQ(ui->toasts, QStringList{invalidCode});
        }
        EXPECT_TRUE(config.profiles().isEmpty());
    }
}

TEST_F(QrImageImportTest, ThePickedPictureIsReadAndNoPickDoesNothing)
{
    const QString link = QStringLiteral("https://sub.example/s");
    ui->pick = picture(QStringLiteral("picked.png"), {400, 400}, link);
    EXPECT_TRUE(import(std::nullopt).ok());
    EXPECT_EQ(ui->picks, 1);
    ASSERT_EQ(ui->dialogs.size(), 1);
    EXPECT_TRUE(ui->dialogs.first().contains(link));

    ui->dialogs.clear();
    ui->pick.reset();
    EXPECT_TRUE(import(std::nullopt).ok());
    EXPECT_EQ(ui->picks, 2);
    EXPECT_TRUE(ui->dialogs.isEmpty());
    EXPECT_TRUE(ui->toasts.isEmpty());
}

} // namespace
