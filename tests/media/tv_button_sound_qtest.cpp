// The television button sound: prepared on its own thread without holding up the caller, made
// once, and a sound that cannot be loaded leaves it silently unprepared.

#include "media/tv_button_sound.h"
#include "support/test_services.h"

#include <QTemporaryDir>
#include <QTest>

using namespace talv;

class TvButtonSoundTest : public QObject
{
    Q_OBJECT
private slots:
    void theAssetIsPreparedWithoutHoldingUpTheCaller()
    {
        TvButtonSound sound;
        QCOMPARE(sound.state(), TvButtonSound::State::none);
        QVERIFY(sound.init().ok());
        // init returned before the player was even made: the loading happens elsewhere.
        QCOMPARE(sound.state(), TvButtonSound::State::preparing);
        QTRY_COMPARE_WITH_TIMEOUT(sound.state(), TvButtonSound::State::prepared, 20000);

        // The player is made once.
        const Result<> again = sound.init();
        QVERIFY(!again.ok());
        QVERIFY(again.error().message.contains(QStringLiteral("already set")));
        QCOMPARE(sound.state(), TvButtonSound::State::prepared);
    }

    void aSoundThatCannotBeLoadedLeavesItUnprepared_data()
    {
        QTest::addColumn<QString>("content");
        QTest::newRow("missing") << QString();
        QTest::newRow("not a sound") << QStringLiteral("this is no sound at all\n");
    }

    void aSoundThatCannotBeLoadedLeavesItUnprepared()
    {
        QFETCH(QString, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tv_button.mp3"));
        if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content.toUtf8());
        }
        TvButtonSound sound;
        QVERIFY(sound.init(QUrl::fromLocalFile(path)).ok());
        QTRY_COMPARE_WITH_TIMEOUT(sound.state(), TvButtonSound::State::failed, 20000);
    }
};

TALV_QTEST_MAIN(TvButtonSoundTest)
#include "tv_button_sound_qtest.moc"
