// The kit's controls driven by keys and the mouse: focus buttons, the refresh and speed-test
// pills, the e-mail code countdown, region chips and the QR code (decoded back).

#include "base/timings.h"
#include "support/test_services.h"
#include "ui_kit/countdown_trigger.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/qr_code_view.h"
#include "ui_kit/refresh_button.h"
#include "ui_kit/region_chip.h"
#include "ui_kit/speed_test_button.h"
#include "ui_kit/verify_code_button.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <ZXing/ReadBarcode.h>

using namespace talv;

namespace {

// Counts the key presses that travel past the focus buttons inside it.
class KeyWitness final : public QWidget
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
};

QKeyEvent selectDown(bool repeat = false)
{
    return QKeyEvent(QEvent::KeyPress, FocusButton::selectKey, Qt::NoModifier, QString(), repeat);
}

QString decoded(const QImage &picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? QString::fromStdWString(result.text()) : QString();
}

// A window of the design width (scale 1) holding `control` at its top left.
struct Host
{
    explicit Host(QWidget *control, int width = 1280)
    {
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(control, 0, Qt::AlignLeft | Qt::AlignTop);
        window.resize(width, 200);
        window.show();
    }
    QWidget window;
};

} // namespace

class ControlsTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        timings() = Timings::scaled(0.02);
        DesignScale::setDesignSize({1280, 720});
        FocusButton::setFocusAlwaysShown(true); // the television's focus
    }
    void cleanup()
    {
        timings() = Timings{};
        FocusButton::setFocusAlwaysShown(false);
    }

    void selectKeyDownRunsTheActionOnceAndEveryKeyTravelsOn()
    {
        KeyWitness page;
        auto *layout = new QHBoxLayout(&page);
        QList<int> taps;
        auto *first = new FocusButton(
            new QLabel(QStringLiteral("一")), [&](QKeyEvent *) { taps << 1; }, {.borderRadius = 12},
            &page);
        auto *second = new FocusButton(
            new QLabel(QStringLiteral("二")), [&](QKeyEvent *) { taps << 2; }, {.borderRadius = 12},
            &page);
        layout->addWidget(first);
        layout->addWidget(second);
        page.resize(1280, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        first->setFocus();
        QTRY_VERIFY(first->hasFocus());

        QKeyEvent down = selectDown();
        QApplication::sendEvent(first, &down);
        QKeyEvent repeat = selectDown(true);
        QApplication::sendEvent(first, &repeat); // held down: no second run
        QTest::keyRelease(first, Qt::Key_Select);
        QTest::keyClick(first, Qt::Key_Return); // the keyboard's Enter is not the select key
        QCOMPARE(taps, QList<int>{1});
        // Nothing was marked handled: the page saw the select key and Enter too.
        QVERIFY(page.keys.contains(int(Qt::Key_Select)));
        QVERIFY(page.keys.contains(int(Qt::Key_Return)));

        // The arrows move the focus to the neighbour in their direction.
        QTest::keyClick(first, Qt::Key_Right);
        QTRY_VERIFY(second->hasFocus());
        QKeyEvent again = selectDown();
        QApplication::sendEvent(second, &again);
        QCOMPARE(taps, (QList<int>{1, 2}));
        QTest::keyClick(second, Qt::Key_Right); // nothing further right: focus stays
        QVERIFY(second->hasFocus());
    }

    void whereAKeyboardStandsInForTheRemoteEnterIsTheSelectKey()
    {
        FocusButton::setEnterSelects(true);
        const auto restore = qScopeGuard([] { FocusButton::setEnterSelects(false); });
        KeyWitness page;
        auto *layout = new QHBoxLayout(&page);
        int taps = 0;
        auto *button = new FocusButton(
            new QLabel(QStringLiteral("一")), [&](QKeyEvent *) { ++taps; }, {.borderRadius = 12},
            &page);
        layout->addWidget(button);
        page.resize(1280, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());

        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Enter);
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(button, &held); // held down: no further run
        QTest::keyClick(button, Qt::Key_Space); // any other key does nothing
        QCOMPARE(taps, 2);
        // As with the select key, the press travels on.
        QVERIFY(page.keys.contains(int(Qt::Key_Return)));
    }

    void theGlowShowsOnlyWhileFocused()
    {
        QWidget page;
        page.setStyleSheet(QStringLiteral("background: #202020;"));
        auto *layout = new QHBoxLayout(&page);
        auto *child = new QLabel(QStringLiteral("设置"));
        auto *button = new FocusButton(child, {}, {.borderRadius = 8}, &page);
        auto *other = new FocusButton(new QLabel(QStringLiteral("x")), {}, {}, &page);
        layout->addWidget(button);
        layout->addWidget(other);
        page.resize(1280, 120);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The glow hugs the child; the spacing (6 units) around it holds the shadow.
        QCOMPARE(child->geometry().topLeft(), QPoint(6, 6));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        const QImage plain = button->grab().toImage();
        button->setFocus();
        QTRY_VERIFY(button->glowing());
        const QImage glowing = button->grab().toImage();
        const QPoint edge(child->geometry().center().x(), child->geometry().top() - 2);
        QVERIFY(plain.pixelColor(edge) != glowing.pixelColor(edge));
        QVERIFY(glowing.pixelColor(edge).red() > plain.pixelColor(edge).red() + 40); // yellow
    }

    void autofocusComesAfterTheDelayUnlessTheButtonIsGone()
    {
        QWidget page;
        auto *layout = new QHBoxLayout(&page);
        auto *stays = new FocusButton(new QLabel(QStringLiteral("a")), {}, {.autofocus = true});
        layout->addWidget(stays);
        auto *gone = new FocusButton(new QLabel(QStringLiteral("b")), {}, {.autofocus = true});
        layout->addWidget(gone);
        page.setFocusPolicy(Qt::StrongFocus); // the page holds the focus until then
        page.setFocus();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(!stays->hasFocus());
        delete gone; // removed within the delay: it never asks for the focus
        QTRY_VERIFY(stays->hasFocus());
    }

    void refreshTurnsOnceThenReloadsAndIgnoresPressesMeanwhile()
    {
        int reloads = 0;
        auto *refresh = new RefreshButton([&] { ++reloads; });
        RefreshButton &button = *refresh;
        Host host(refresh);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QCOMPARE(button.face()->size(), QSize(116, 44)); // design units at scale 1 (1280 wide)
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(button.face(), Qt::LeftButton);
        QVERIFY(button.busy());
        QTest::mouseClick(button.face(), Qt::LeftButton);
        QCOMPARE(reloads, 0);
        QTRY_COMPARE(reloads, 1);
        QVERIFY(clock.elapsed() >= timings().refreshTurn.count() - 2);
        QVERIFY(!button.busy());
        QCOMPARE(button.iconTurn(), 0.0);
        // Another turn's time passes: no second reload comes (a check that nothing happens).
        QTest::qWait(int(timings().refreshTurn.count()) * 2);
        QCOMPARE(reloads, 1);
    }

    void speedTestPulsesThenTestsAndTheRemoteSelectPressesToo()
    {
        int tests = 0;
        auto *speed = new SpeedTestButton([&] { ++tests; }, 1.3, {.box = QSizeF(72, 32)});
        SpeedTestButton &button = *speed;
        Host host(speed);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QCOMPARE(button.face()->size(), QSize(72, 32));
        double largest = 1.0;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this,
                [&] { largest = qMax(largest, button.iconScale()); });
        sampler.start(1);
        QTest::mouseClick(button.face(), Qt::LeftButton);
        QVERIFY(button.pulsing());
        QTest::mouseClick(button.face(), Qt::LeftButton); // ignored while pulsing
        QTRY_COMPARE(tests, 1);
        QVERIFY(largest > 1.1 && largest <= 1.3);
        QCOMPARE(button.iconScale(), 1.0);

        button.focusButton()->setFocus();
        QTRY_VERIFY(button.focusButton()->hasFocus());
        QKeyEvent down = selectDown();
        QApplication::sendEvent(button.focusButton(), &down);
        QTRY_COMPARE(tests, 2);
    }

    void theCodeButtonCountsDownOnlyWhenTriggered()
    {
        CountdownTrigger trigger;
        int taps = 0;
        DesignScale::setDesignSize({1000, 680});
        auto *button = new VerifyCodeButton(VerifyUIStyle::pcStyle, &trigger, [&] { ++taps; });
        button->resize(1000, 20);
        QCOMPARE(button->label(), QStringLiteral("发送验证码"));
        QTest::mouseClick(button, Qt::LeftButton); // a tap alone starts nothing
        QCOMPARE(taps, 1);
        QCOMPARE(button->status(), VerifyCodeStatus::normal);

        QStringList labels;
        connect(button, &VerifyCodeButton::labelChanged, this,
                [&](const QString &label) { labels << label; });
        trigger.notify();
        QCOMPARE(button->label(), QStringLiteral("60s后可重发"));
        trigger.notify();                          // neither restarts nor lengthens
        QTest::mouseClick(button, Qt::LeftButton); // a tap while counting still runs the action
        QCOMPARE(taps, 2);
        QTRY_COMPARE(button->status(), VerifyCodeStatus::again);
        QStringList expected;
        for (int n = 60; n >= 0; --n)
            expected << QString::number(n) + QStringLiteral("s后可重发");
        expected << QStringLiteral("重新发送");
        QCOMPARE(labels, expected); // 61 steps after the notification
        QVERIFY(!button->counting());

        trigger.notify(); // a new countdown from 60
        QCOMPARE(button->label(), QStringLiteral("60s后可重发"));
        QVERIFY(button->counting());
        delete button; // leaving the page leaves no timer behind
        trigger.notify();
    }

    void aChipLightsUnderTheMouseAndReportsTheNegation()
    {
        DesignScale::setDesignSize({1000, 680});
        QWidget page;
        auto *layout = new QHBoxLayout(&page);
        QList<bool> reports;
        const RegionChip::Look pageLook{QColor(0x1E, 0x24, 0x30), QColor(0x44, 0x44, 0x44), 1};
        auto *selected =
            new RegionChip(QStringLiteral("全部"), true, 100, [&](bool v) { reports << v; });
        auto *other = new RegionChip(QStringLiteral("东亚"), false, 100,
                                     [&](bool v) { reports << v; }, {.unselectedLook = pageLook});
        layout->addWidget(selected);
        layout->addWidget(other);
        page.resize(1000, 100);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(selected->size(), QSize(100, 60));

        QCOMPARE(other->currentLook().fill, pageLook.fill);
        QTest::mouseMove(other, QPoint(50, 30));
        QTRY_VERIFY(other->hovered());
        QCOMPARE(other->currentLook().fill, QColor(0x4B, 0x52, 0x61));
        QCOMPARE(other->grab().toImage().pixelColor(50, 30), QColor(0x4B, 0x52, 0x61));
        QTest::mouseMove(selected, QPoint(50, 30));
        QTRY_VERIFY(!other->hovered());
        QCOMPARE(other->currentLook().fill, pageLook.fill);
        QCOMPARE(selected->currentLook().fill, QColor(0xFE, 0xF8, 0x4C)); // hovering: unchanged

        QTest::mouseClick(selected, Qt::LeftButton, {}, QPoint(50, 30));
        QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(50, 30));
        QCOMPARE(reports, (QList<bool>{false, true}));
    }

    void theQrCodeDecodesBackToItsText()
    {
        const QString payload = QStringLiteral(
            R"({"deviceCode":"d9f1c2a7-5b3e-4c1a-9e2f-7a6b5c4d3e2f","deviceName":"客厅的电脑"})");
        // Transparent ground: decode it over white, as the screens draw it.
        QImage shown = QrCodeView::render(payload, 200, Qt::white);
        QCOMPARE(decoded(shown), payload);
        const QImage transparent = QrCodeView::render(payload, 200);
        QCOMPARE(transparent.pixelColor(2, 2).alpha(), 0); // the quiet zone is not painted

        DesignScale::setDesignSize({1280, 720});
        QWidget page;
        auto *view = new QrCodeView(QStringLiteral("https://example.test/a"), 324, &page);
        page.setStyleSheet(QStringLiteral("background: white;"));
        page.resize(1920, 1080);
        view->resize(view->sizeHint());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(view->size(), QSize(486, 486));
        QCOMPARE(decoded(page.grab(view->geometry()).toImage()),
                 QStringLiteral("https://example.test/a"));
        view->setText(payload);
        QCOMPARE(decoded(page.grab(view->geometry()).toImage()), payload);

        view->setText(QString());
        QCOMPARE(view->modules(), 0);
    }

    // A view that fills its own white ground (as a kit picture or a box without a fill of its
    // own shows it) still reads: the ground stays white around black modules, at both scales.
    void aQrCodeOnItsOwnGroundDecodes()
    {
        const QString link = QStringLiteral("https://www.talvero.example/qr/login?id=8d2f");
        DesignScale::setDesignSize({1000, 682});
        for (const int width : {1000, 1500}) {
            QWidget page;
            page.setAutoFillBackground(true);
            page.setPalette(QPalette(QColor(0x1A2030)));
            page.resize(width, width * 682 / 1000);
            auto *view = new QrCodeView(link, 200, &page);
            view->setAutoFillBackground(true);
            view->setPalette(QPalette(Qt::white));
            view->move(16, 16);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            view->resize(view->sizeHint());
            const QImage shown = page.grab(view->geometry()).toImage();
            QCOMPARE(shown.pixelColor(2, 2), QColor(Qt::white)); // the quiet zone
            QCOMPARE(decoded(shown), link);
        }
    }
};

TALV_QTEST_MAIN(ControlsTest)
#include "controls_qtest.moc"
