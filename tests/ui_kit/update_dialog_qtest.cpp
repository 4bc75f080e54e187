// The update dialogs of the three forms in a window's overlay layer: their sizes at the form's
// design width and at another width, the force flag, a press beside them, "下次一定", the
// television's focus, and how they follow the update controller while a download runs.

#include "base/timings.h"
#include "control/controller_registry.h"
#include "service_api/update_controller.h"
#include "support/test_services.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/progress_bar.h"
#include "ui_kit/update_dialog.h"

#include <QLabel>
#include <QTest>

using namespace talv;

Q_DECLARE_METATYPE(UpdateDialogForm)

class UpdateDialogTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        timings() = Timings::scaled(0.05); // autofocus after 50 ms
        ControllerRegistry::instance().clearForTesting();
        m_controller = &ControllerRegistry::instance().put<UpdateController>();
        showUpdateDialogsOf(*m_controller);
    }
    void cleanup()
    {
        delete m_window;
        ControllerRegistry::instance().clearForTesting();
        timings() = Timings{};
    }

    void eachFormOffersTheUpdateAtItsSize_data()
    {
        QTest::addColumn<UpdateDialogForm>("form");
        QTest::addColumn<QSizeF>("design");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QSize>("dialog");
        QTest::addColumn<QSize>("button");
        QTest::addColumn<int>("titlePixels");

        QTest::newRow("desktop") << UpdateDialogForm::desktop << QSizeF(1000, 680)
                                 << QSize(1000, 680) << false << QSize(280, 162) << QSize(100, 32)
                                 << 16;
        QTest::newRow("desktop wider, forced")
            << UpdateDialogForm::desktop << QSizeF(1000, 680) << QSize(1500, 1020) << true
            << QSize(420, 243) << QSize(150, 48) << 24;
        QTest::newRow("television") << UpdateDialogForm::tv << QSizeF(1280, 720) << QSize(1280, 720)
                                    << false << QSize(702, 430) << QSize(303, 96) << 36;
        QTest::newRow("phone") << UpdateDialogForm::phone << QSizeF(750, 1334) << QSize(750, 1082)
                               << false << QSize(702, 430) << QSize(303, 96) << 36;
        QTest::newRow("phone half width, forced")
            << UpdateDialogForm::phone << QSizeF(750, 1334) << QSize(375, 541) << true
            << QSize(351, 215) << QSize(152, 48) << 18;
    }
    void eachFormOffersTheUpdateAtItsSize()
    {
        QFETCH(UpdateDialogForm, form);
        QFETCH(QSizeF, design);
        QFETCH(QSize, window);
        QFETCH(bool, force);
        QFETCH(QSize, dialog);
        QFETCH(QSize, button);
        QFETCH(int, titlePixels);

        openWindow(design, window);
        m_controller->requestDialog(nullptr, form, force, QStringLiteral("https://d/T_v1-4-2.exe"),
                                    QStringLiteral("1.4.2"));
        UpdateDialog *shown = dialogShown();
        QVERIFY(shown);
        QTRY_COMPARE(shown->size(), dialog);
        QCOMPARE(shown->title()->text(), QStringLiteral("发现新版本"));
        QCOMPARE(shown->title()->font().pixelSize(), titlePixels);
        QCOMPARE(shown->versionLine()->text(), QStringLiteral("版本号：1.4.2"));
        QCOMPARE(shown->upgradeButton()->size(), button);
        QVERIFY(shown->upgradeButton()->isVisible());
        QVERIFY(!shown->progressBar()->isVisible());
        // Both buttons inside the dialog, "下次一定" left of "立即升级".
        const QRect upgrade = buttonRect(shown, shown->upgradeButton());
        QVERIFY2(shown->rect().contains(upgrade), "立即升级 outside the dialog");
        QCOMPARE(shown->laterButton() == nullptr, force);
        if (!force) {
            const QRect later = buttonRect(shown, shown->laterButton());
            QVERIFY(shown->rect().contains(later));
            QCOMPARE(later.size(), button);
            QVERIFY(later.right() < upgrade.left());
            QCOMPARE(later.top(), upgrade.top());
        }

        // A press beside the dialog leaves it open.
        QWidget *backdrop = shown->parentWidget();
        QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(layer()->isOpen(UpdateController::dialogTag()));
        if (!force) {
            QTest::mouseClick(shown->laterButton(), Qt::LeftButton);
            QVERIFY(!layer()->isOpen(UpdateController::dialogTag()));
        }
    }

    void theTelevisionsUpgradeButtonTakesTheFocusAndTheSelectKeyUpgrades()
    {
        openWindow({1280, 720}, {1280, 720});
        int upgrades = 0;
        // Directly through the television's dialog with an action standing in for the check.
        auto *shown = new UpdateDialog(*m_controller, UpdateDialogLook::tv(), false,
                                       QStringLiteral("2.0.0"), [&] {
                                           ++upgrades;
                                           m_controller->setUpdating(true);
                                       });
        layer()->showDialog(shown, {.tag = UpdateController::dialogTag()});
        FocusButton *focus = shown->upgradeFocus();
        QVERIFY(focus);
        QVERIFY(!focus->hasFocus());
        QTRY_VERIFY(focus->hasFocus());
        QTest::keyClick(focus, Qt::Key_Return); // not the remote's select key
        QCOMPARE(upgrades, 0);
        QTest::keyPress(focus, Qt::Key_Select);
        QCOMPARE(upgrades, 1);
        QCOMPARE(shown->title()->text(), QStringLiteral("正在更新"));
        // The focus button is gone with the buttons; another select key starts nothing.
        QVERIFY(!focus->isVisible());
        QTest::keyPress(focus, Qt::Key_Select);
        QCOMPARE(upgrades, 1);
        // The other forms have no focus button.
        QVERIFY(
            !UpdateDialog(*m_controller, UpdateDialogLook::phone(), false, {}, {}).upgradeFocus());
    }

    void whileDownloadingTheDialogShowsProgressAndClosesOnlyByItsTag()
    {
        openWindow({1000, 680}, {1000, 680});
        m_controller->requestDialog(nullptr, UpdateDialogForm::desktop, true,
                                    QStringLiteral("https://d/T_v2-0-0.exe"),
                                    QStringLiteral("2.0.0"));
        UpdateDialog *shown = dialogShown();
        QVERIFY(shown);
        m_controller->setUpdating(true);
        QCOMPARE(shown->title()->text(), QStringLiteral("正在更新"));
        QVERIFY(!shown->upgradeButton()->isVisible());
        ProgressBar *bar = shown->progressBar();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->height(), 8);

        struct Step
        {
            double progress;
            bool indeterminate;
        };
        // Received / total: a total of -1 gives values at or below zero.
        for (const Step step : {Step{0.0, false}, Step{0.5, false}, Step{-1.0, true},
                                Step{-250000.0, true}, Step{0.999, false}}) {
            m_controller->setProgress(step.progress);
            QCOMPARE(bar->value(), step.progress);
            QCOMPARE(bar->indeterminate(), step.indeterminate);
            QVERIFY(layer()->isOpen(UpdateController::dialogTag()));
        }
        // An unknown length moves the bar without a value.
        m_controller->setProgress(-1.0);
        const QImage before = bar->grab().toImage();
        QTRY_VERIFY(bar->grab().toImage() != before);

        // A loading overlay above does not hide it from closing by tag.
        layer()->showLoading(QStringLiteral("正在检查新版本"));
        m_controller->requestClose(UpdateController::dialogTag());
        QVERIFY(!layer()->isOpen(UpdateController::dialogTag()));
        QCOMPARE(layer()->loadingText(), QStringLiteral("正在检查新版本"));
    }

    void withoutARegisteredControllerNoDialogOpens()
    {
        openWindow({1000, 680}, {1000, 680});
        ControllerRegistry::instance().clearForTesting();
        QVERIFY(!showDesktopUpdateDialog(nullptr, false, QStringLiteral("https://d/T_v2-0-0.exe"),
                                         QStringLiteral("2.0.0")));
        QCOMPARE(layer()->openDialogs(), 0);
        m_controller = &ControllerRegistry::instance().put<UpdateController>();
        QVERIFY(showDesktopUpdateDialog(nullptr, false, QStringLiteral("https://d/T_v2-0-0.exe"),
                                        QStringLiteral("2.0.0")));
        QVERIFY(layer()->isOpen(UpdateController::dialogTag()));
    }

private:
    void openWindow(QSizeF design, QSize size)
    {
        DesignScale::setDesignSize(design);
        m_window = new QWidget;
        m_window->resize(size);
        new OverlayLayer(m_window);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    [[nodiscard]] OverlayLayer *layer() const { return m_window->findChild<OverlayLayer *>(); }
    [[nodiscard]] UpdateDialog *dialogShown() const
    {
        return qobject_cast<UpdateDialog *>(layer()->dialogContent(UpdateController::dialogTag()));
    }
    // A button's box in the dialog's coordinates.
    static QRect buttonRect(QWidget *dialog, QWidget *button)
    {
        return QRect(button->mapTo(dialog, QPoint(0, 0)), button->size());
    }

    QWidget *m_window = nullptr;
    UpdateController *m_controller = nullptr;
};

TALV_QTEST_MAIN(UpdateDialogTest)
#include "update_dialog_qtest.moc"
