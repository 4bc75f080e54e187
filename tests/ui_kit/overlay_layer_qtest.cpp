// The window's overlay layer: toasts, the loading overlay, tagged dialogs, the confirm dialog and
// the desktop toast, driven by mouse events as a user would.

#include "base/timings.h"
#include "l10n/app_strings.h"
#include "service_api/error_toasts.h"
#include "service_api/overlay_requests.h"
#include "support/test_services.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/desktop_toast.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/overlay_requests_listener.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

using namespace talv;
using namespace std::chrono_literals;

class OverlayLayerTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        timings() = Timings::scaled(0.05); // a toast stays 100 ms
        DesignScale::setDesignSize({1000, 680});
        m_window = new QWidget;
        m_window->resize(1000, 680);
        m_layer = new OverlayLayer(m_window);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void cleanup()
    {
        delete m_window;
        timings() = Timings{};
    }

    void toastsComeOneAfterAnotherInTheOrderAsked()
    {
        QStringList seen;
        connect(m_layer, &OverlayLayer::changed, this, [&] {
            const QString text = m_layer->currentToast();
            if (!text.isEmpty() && (seen.isEmpty() || seen.last() != text))
                seen << text;
        });
        m_layer->showToast(QStringLiteral("一"));
        m_layer->showToast(QStringLiteral("二"));
        m_layer->showToast(QStringLiteral("三"));
        QCOMPARE(m_layer->currentToast(), QStringLiteral("一"));
        QCOMPARE(m_layer->queuedToasts(), 2);
        QTRY_COMPARE(seen, (QStringList{"一", "二", "三"}));
        QTRY_VERIFY(m_layer->currentToast().isEmpty());
        // A toast does not take the pointer from the screen under it.
        m_layer->showToast(QStringLiteral("四"));
        QWidget *toast = m_window->findChild<QWidget *>(QStringLiteral("OverlayToast"));
        QVERIFY(toast && toast->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void oneLoadingOverlayClosedByTimeOrByKind()
    {
        m_layer->showLoading(QStringLiteral("正在登录..."), 3000ms);
        m_layer->showLoading(QStringLiteral("正在获取配置信息..."), 50ms);
        QCOMPARE(m_window->findChildren<QWidget *>(QStringLiteral("OverlayLoading")).size(), 1);
        QCOMPARE(m_layer->loadingText(), QStringLiteral("正在获取配置信息..."));
        QTRY_COMPARE(m_layer->loadingText(), std::nullopt);

        // close() takes the loading overlay first, then the newest dialog.
        m_layer->showDialog(new QLabel(QStringLiteral("a")), {});
        m_layer->showLoading(QStringLiteral("正在检查新版本"));
        m_layer->close();
        QCOMPARE(m_layer->loadingText(), std::nullopt);
        QCOMPARE(m_layer->openDialogs(), 1);
        m_layer->close();
        QCOMPARE(m_layer->openDialogs(), 0);
    }

    void aDialogUnderAnOpenTagTakesItsPlaceWhenSinglePerTag()
    {
        int firstClosed = 0;
        OverlayDialogOptions single{.tag = QStringLiteral("custom_dialog"),
                                    .outsideTapCloses = false,
                                    .singlePerTag = true};
        m_layer->showDialog(new QLabel(QStringLiteral("刷新中")), single,
                            [&](const QVariant &result) {
                                QVERIFY(!result.isValid());
                                ++firstClosed;
                            });
        m_layer->showDialog(new QLabel(QStringLiteral("已刷新")), single);
        QCOMPARE(firstClosed, 1);
        QCOMPARE(m_layer->openDialogs(), 1);
        QTRY_COMPARE(m_window->findChildren<QLabel *>().size(), 1);
        QCOMPARE(qobject_cast<QLabel *>(m_layer->dialogContent())->text(),
                 QStringLiteral("已刷新"));

        // Without the option a tag may be open twice; closing by tag closes both.
        m_layer->showDialog(new QLabel(QStringLiteral("x")),
                            {.tag = QStringLiteral("logout_dialog")});
        m_layer->showDialog(new QLabel(QStringLiteral("y")),
                            {.tag = QStringLiteral("logout_dialog")});
        QCOMPARE(m_layer->openDialogs(), 3);
        m_layer->closeByTag(QStringLiteral("logout_dialog"));
        m_layer->closeByTag(QStringLiteral("no_such_tag"));
        QCOMPARE(m_layer->openDialogs(), 1);
        QVERIFY(m_layer->isOpen(QStringLiteral("custom_dialog")));
    }

    void aDialogThatTookTheFocusGivesItBackWhereItWas()
    {
        // Two controls on the window; the second has the focus when a dialog opens and takes it.
        auto *first = new QPushButton(QStringLiteral("first"), m_window);
        auto *second = new QPushButton(QStringLiteral("second"), m_window);
        first->show();
        second->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        second->setFocus();
        QTRY_VERIFY(second->hasFocus());
        for (const bool byTag : {true, false}) {
            auto *inside = new QPushButton(QStringLiteral("inside"));
            m_layer->showDialog(inside, {.tag = QStringLiteral("logout_dialog")});
            inside->setFocus();
            QTRY_VERIFY(inside->hasFocus());
            if (byTag)
                m_layer->closeByTag(QStringLiteral("logout_dialog"));
            else
                m_layer->close();
            QVERIFY2(second->hasFocus(), byTag ? "closed by its tag" : "closed");
        }
        // A dialog that never held the focus leaves it where it is.
        m_layer->showDialog(new QLabel(QStringLiteral("t")), {});
        first->setFocus();
        QTRY_VERIFY(first->hasFocus());
        m_layer->close();
        QVERIFY(first->hasFocus());
    }

    void aPressBesideTheDialogClosesItOnlyWhenAllowed()
    {
        int closed = 0;
        m_layer->showDialog(new QLabel(QStringLiteral("退出登录")),
                            {.tag = QStringLiteral("logout_dialog"), .outsideTapCloses = false},
                            [&](const QVariant &) { ++closed; });
        QTest::mouseClick(backdrop(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(closed, 0);
        m_layer->closeByTag(QStringLiteral("logout_dialog"));
        QCOMPARE(closed, 1);

        m_layer->showDialog(new QLabel(QStringLiteral("tv")),
                            {.tag = QStringLiteral("logout_dialog")},
                            [&](const QVariant &) { ++closed; });
        QTest::mouseClick(backdrop(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(closed, 2);
        // The display time closes a dialog by itself.
        m_layer->showDialog(new QLabel(QStringLiteral("t")), {.displayTime = 30ms},
                            [&](const QVariant &) { ++closed; });
        QTRY_COMPARE(closed, 3);
    }

    void theConfirmDialogAnswersTrueFalseOrNothing()
    {
        AppStrings::load({QStringLiteral("zh"), {}, QStringLiteral("CN")});
        QList<std::optional<bool>> answers;
        const auto ask = [&]() -> ConfirmDialog * {
            if (!showConfirmDialog(QStringLiteral("提示"), QStringLiteral("缓存已损坏，是否清空？"),
                                   [&](std::optional<bool> a) { answers << a; }))
                return nullptr;
            return m_window->findChild<ConfirmDialog *>();
        };
        ConfirmDialog *dialog = ask();
        QVERIFY(dialog);
        auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("ConfirmDialogConfirm"));
        QCOMPARE(confirm->text(), QStringLiteral("确定"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QCOMPARE(answers, (QList<std::optional<bool>>{true}));
        QTRY_VERIFY(!m_window->findChild<ConfirmDialog *>());

        dialog = ask();
        QVERIFY(dialog);
        auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("ConfirmDialogCancel"));
        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(!m_window->findChild<ConfirmDialog *>());

        // A press beside it: no value, never true.
        QVERIFY(ask());
        QTest::mouseClick(backdrop(), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(answers, (QList<std::optional<bool>>{true, false, std::nullopt}));
        AppStrings::load({QStringLiteral("en"), {}, QStringLiteral("US")});
    }

    void longContentScrollsInsideItsBox()
    {
        QVERIFY(showConfirmDialog(QStringLiteral("tip"),
                                  QStringLiteral("a long line of text. ").repeated(200), {}));
        auto *content = m_window->findChild<QTextBrowser *>(QStringLiteral("ConfirmDialogContent"));
        QVERIFY(content);
        QCOMPARE(content->width(), 300);
        QCOMPARE(content->height(), 200);
        QVERIFY(content->verticalScrollBar()->maximum() > 0);
        QVERIFY(m_window->findChild<ConfirmDialog *>()->height() < 680);
        // The picture of the window shows the dialog.
        const QImage shot = m_window->grab().toImage();
        const QPoint centre = m_window->findChild<ConfirmDialog *>()->geometry().center();
        QCOMPARE(
            shot.pixelColor(m_window->findChild<ConfirmDialog *>()->mapTo(m_window, QPoint(30, 4))),
            QColor(0xF3, 0xF1, 0xF8));
        Q_UNUSED(centre);
    }

    void withoutAWindowTheQuestionFails()
    {
        delete m_layer;
        bool called = false;
        QVERIFY(!showConfirmDialog(QStringLiteral("tip"), QStringLiteral("x"),
                                   [&](std::optional<bool>) { called = true; }));
        QVERIFY(!called);
        m_layer = new OverlayLayer(m_window);
    }

    void aLoadingDesktopToastIsReplacedInItsBoxByItsResult()
    {
        DesktopToast::show(0, QStringLiteral("刷新中"), 10s);
        auto *toast = qobject_cast<DesktopToast *>(m_layer->dialogContent(DesktopToast::tag));
        QVERIFY(toast && toast->turning());
        QCOMPARE(toast->size(), QSize(96, 96));
        QRect box = toast->geometry();
        DesktopToast::show(1, QStringLiteral("已刷新"), 50ms);
        auto *result = qobject_cast<DesktopToast *>(m_layer->dialogContent(DesktopToast::tag));
        QVERIFY(result && result != toast && !result->turning());
        QCOMPARE(m_layer->openDialogs(), 1);
        QTRY_COMPARE(result->geometry(), box);
        QTRY_COMPARE(m_layer->openDialogs(), 0); // closes itself after its time

        QCOMPARE(DesktopToast::iconName(2), QStringLiteral("pc_toast2.png"));
        QVERIFY(DesktopToast::iconName(3).isEmpty());
        m_window->resize(1500, 1020);
        DesktopToast::show(3, QStringLiteral("其他"), 1s);
        toast = qobject_cast<DesktopToast *>(m_layer->dialogContent(DesktopToast::tag));
        QTRY_COMPARE(toast->size(), QSize(144, 144));
    }

    void errorToastsCloseTheLoadingOverlayFirst()
    {
        new OverlayRequestsListener(m_layer);
        OverlayRequests::instance().showLoading(QStringLiteral("正在登录..."), 3000ms);
        QCOMPARE(m_layer->loadingText(), QStringLiteral("正在登录..."));
        ErrorToasts::instance().reset();
        ErrorToasts::instance().show(QStringLiteral("登录失败: [AU01]"));
        QCOMPARE(m_layer->loadingText(), std::nullopt);
        QTRY_COMPARE(m_layer->currentToast(), QStringLiteral("登录失败: [AU01]"));
        OverlayRequests::instance().toast(QStringLiteral("请输入邮箱"));
        QTRY_COMPARE(m_layer->currentToast(), QStringLiteral("请输入邮箱"));
    }

private:
    // The backdrop of the newest open dialog.
    QWidget *backdrop() const
    {
        const auto all = m_window->findChildren<QWidget *>(QStringLiteral("OverlayDialog"));
        for (qsizetype i = all.size() - 1; i >= 0; --i) {
            if (all[i]->isVisible())
                return all[i];
        }
        return nullptr;
    }

    QWidget *m_window = nullptr;
    OverlayLayer *m_layer = nullptr;
};

TALV_QTEST_MAIN(OverlayLayerTest)
#include "overlay_layer_qtest.moc"
