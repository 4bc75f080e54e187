// The media module as the program loads it: the built data/media.so, whose scanners carry their
// own copy of the scanner class, reached through this library's scanners; and a module that is
// not there.

#include "app/module_media_facilities.h"
#include "platform/code_scanner.h"
#include "platform/code_scanners.h"
#include "ui_kit/qr_code_view.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace talv;

namespace {

// Runs the picture read of `scanners` and waits for its answer.
Result<QStringList> readPicture(CodeScanners &scanners, const QString &path)
{
    QObject context;
    std::optional<Result<QStringList>> answer;
    scanners.readPicture(path, &context, [&](Result<QStringList> read) { answer = read; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    return answer.value_or(Result<QStringList>(failed(QStringLiteral("no answer"))));
}

TEST(MediaModule, ScannersOfTheModuleReportThroughThisLibrarysSignals)
{
    QTemporaryDir folder;
    const QString text = QStringLiteral("https://sub.example.test/link?token=7");
    const QString picture = folder.filePath(QStringLiteral("code.png"));
    ASSERT_TRUE(QrCodeView::render(text, 300, Qt::white).save(picture));

    ModuleMediaFacilities media(QStringLiteral(TALV_MEDIA_MODULE));
    const std::shared_ptr<CodeScanners> scanners = media.makeCodeScanners({picture});
    ASSERT_TRUE(scanners);
    const std::unique_ptr<CodeScanner> scanner = scanners->makeScanner();
    ASSERT_TRUE(scanner);
    EXPECT_TRUE(scanner->hasFrames());

    // Connections by member, as the screens make them.
    QSignalSpy detected(scanner.get(), &CodeScanner::detected);
    QSignalSpy states(scanner.get(), &CodeScanner::stateChanged);
    scanner->start();
    EXPECT_TRUE(scanner->isRunning());
    EXPECT_GE(states.count(), 1);
    ASSERT_TRUE(detected.wait(10000) || !detected.isEmpty());
    EXPECT_EQ(detected.first().first().toStringList(), QStringList{text});
    scanner->stop();
    EXPECT_FALSE(scanner->isRunning());

    // A picked picture is read by the module too.
    const Result<QStringList> read = readPicture(*scanners, picture);
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    EXPECT_EQ(*read, QStringList{text});

    QObject owner;
    QObject *sound = media.prepareButtonSound(&owner);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->parent(), &owner);
}

TEST(MediaModule, WithoutTheModuleThereIsAScannerWithoutFramesAndNoPicture)
{
    QTemporaryDir folder;
    ModuleMediaFacilities media(folder.filePath(QStringLiteral("media.so")));
    const std::shared_ptr<CodeScanners> scanners = media.makeCodeScanners({});
    ASSERT_TRUE(scanners);
    const std::unique_ptr<CodeScanner> scanner = scanners->makeScanner();
    ASSERT_TRUE(scanner);
    EXPECT_FALSE(scanner->hasFrames());
    scanner->start();
    scanner->toggleTorch();
    EXPECT_FALSE(scanner->isRunning());
    EXPECT_EQ(scanner->torchState(), TorchState::Unavailable);
    EXPECT_FALSE(scanner->frame().isValid());
    EXPECT_FALSE(readPicture(*scanners, folder.filePath(QStringLiteral("any.png"))).ok());
    QObject owner;
    EXPECT_EQ(media.prepareButtonSound(&owner), nullptr);
}

} // namespace
