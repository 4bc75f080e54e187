// The remote's keys on a page of focus buttons: the arrows move the focus, select acts on the
// button that has it, back leaves the page; and when the focus shows on the desktop and on the
// television.

#include "base/timings.h"
#include "support/test_services.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/focus_traversal.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace talv;

namespace {

FocusButton *button(const QString &text, QStringList *log = nullptr, QMarginsF spacing = {})
{
    auto *face = new QLabel(text);
    face->setAlignment(Qt::AlignCenter);
    face->setMinimumSize(100, 40);
    face->setStyleSheet(QStringLiteral("background:#323A4B;color:white;"));
    auto *made = new FocusButton(face,
                                 [log, text](QKeyEvent *) {
                                     if (log)
                                         *log << text;
                                 },
                                 {.borderRadius = 100, .spacing = spacing});
    made->setObjectName(text);
    return made;
}

QString focusedName()
{
    QWidget *focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QString();
}

// Presses `key` on whatever has the focus, as the remote does.
void press(int key)
{
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused);
    QTest::keyClick(focused, Qt::Key(key));
}

// A television page: a top row of three tabs and a grid of two rows of cards under it.
//   tab0 tab1 tab2
//   a    b    c
//   d    e
struct TvPage
{
    TvPage()
    {
        page.setObjectName(QStringLiteral("page"));
        page.setFocusPolicy(Qt::StrongFocus);
        traversal = new FocusTraversal(&page);
        auto *grid = new QGridLayout(&page);
        grid->setSpacing(20);
        const QStringList names{QStringLiteral("tab0"), QStringLiteral("tab1"),
                                QStringLiteral("tab2"), QStringLiteral("a"),
                                QStringLiteral("b"),    QStringLiteral("c"),
                                QStringLiteral("d"),    QStringLiteral("e")};
        for (int i = 0; i < names.size(); ++i)
            grid->addWidget(button(names[i], &selected), i / 3, i % 3);
        page.resize(600, 300);
        page.show();
    }
    QWidget page;
    FocusTraversal *traversal;
    QStringList selected;
};

} // namespace

class FocusTraversalTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        timings() = Timings::scaled(0.02);
        DesignScale::setDesignSize({1280, 720});
        FocusButton::setFocusAlwaysShown(true);
    }
    void cleanup()
    {
        timings() = Timings{};
        FocusButton::setFocusAlwaysShown(false);
    }

    void theArrowsWalkThePageAndSelectActsWhereTheFocusIs()
    {
        TvPage tv;
        QVERIFY(QTest::qWaitForWindowActive(&tv.page));
        tv.page.setFocus();
        QTRY_COMPARE(focusedName(), QStringLiteral("page"));
        // The page holds the focus: an arrow down enters it at the top left.
        struct Step
        {
            int key;
            const char *focused;
        };
        const Step steps[] = {
            {Qt::Key_Down, "tab0"},
            {Qt::Key_Right, "tab1"},
            {Qt::Key_Right, "tab2"},
            {Qt::Key_Right, "tab2"}, // nothing further right: the focus stays
            {Qt::Key_Down, "c"},
            {Qt::Key_Down, "e"}, // no card under c: the nearest one down
                                 // there
            {Qt::Key_Left, "d"},
            {Qt::Key_Up, "a"},
            {Qt::Key_Right, "b"},
            {Qt::Key_Up, "tab1"},
            {Qt::Key_Up, "tab1"}, // nothing above the tabs
            {Qt::Key_Left, "tab0"},
        };
        for (const Step &step : steps) {
            press(step.key);
            QCOMPARE(focusedName(), QString::fromLatin1(step.focused));
        }
        // Select runs the focused button's action on the key going down, once.
        QKeyEvent down(QEvent::KeyPress, FocusButton::selectKey, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &down);
        QKeyEvent held(QEvent::KeyPress, FocusButton::selectKey, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(QApplication::focusWidget(), &held);
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Select);
        QCOMPARE(tv.selected, QStringList{QStringLiteral("tab0")});
    }

    void hiddenAndDisabledButtonsAreSkipped()
    {
        TvPage tv;
        QVERIFY(QTest::qWaitForWindowActive(&tv.page));
        tv.page.findChild<FocusButton *>(QStringLiteral("b"))->hide();
        tv.page.findChild<FocusButton *>(QStringLiteral("e"))->setEnabled(false);
        tv.page.findChild<FocusButton *>(QStringLiteral("a"))->setFocus();
        QTRY_COMPARE(focusedName(), QStringLiteral("a"));
        press(Qt::Key_Right);
        QCOMPARE(focusedName(), QStringLiteral("c")); // over the hidden b
        press(Qt::Key_Left);
        QCOMPARE(focusedName(), QStringLiteral("a"));
        press(Qt::Key_Down);
        QCOMPARE(focusedName(), QStringLiteral("d"));
        press(Qt::Key_Right);
        QCOMPARE(focusedName(), QStringLiteral("c")); // e disabled: the nearest that way is c
    }

    void aDialogKeepsTheArrowsAndTheBackKeysLeaveIt()
    {
        TvPage tv;
        QSignalSpy pageBack(tv.traversal, &FocusTraversal::back);
        // A dialog over the page, with two buttons side by side and a text field.
        auto *dialog = new QWidget(&tv.page);
        dialog->setObjectName(QStringLiteral("dialog"));
        auto *dialogTraversal = new FocusTraversal(dialog);
        QSignalSpy dialogBack(dialogTraversal, &FocusTraversal::back);
        auto *rows = new QVBoxLayout(dialog);
        auto *field = new QLineEdit(QStringLiteral("abc"));
        field->setObjectName(QStringLiteral("field"));
        rows->addWidget(field);
        auto *pair = new QHBoxLayout;
        pair->addWidget(button(QStringLiteral("cancel")));
        pair->addWidget(button(QStringLiteral("confirm")));
        rows->addLayout(pair);
        dialog->setGeometry(100, 100, 400, 150);
        dialog->show();
        dialog->raise();
        QVERIFY(QTest::qWaitForWindowActive(&tv.page));
        dialog->findChild<FocusButton *>(QStringLiteral("cancel"))->setFocus();
        QTRY_COMPARE(focusedName(), QStringLiteral("cancel"));

        press(Qt::Key_Right);
        QCOMPARE(focusedName(), QStringLiteral("confirm"));
        for (const int key : {Qt::Key_Right, Qt::Key_Down}) {
            press(key); // the page's buttons lie that way, outside the dialog
            QCOMPARE(focusedName(), QStringLiteral("confirm"));
        }

        // Backspace in the text field edits the text; up leaves the field for a button.
        field->setFocus();
        QTRY_COMPARE(focusedName(), QStringLiteral("field"));
        field->end(false);
        press(Qt::Key_Backspace);
        QCOMPARE(field->text(), QStringLiteral("ab"));
        QCOMPARE(dialogBack.count(), 0);
        press(Qt::Key_Down);
        QVERIFY(focusedName() == QStringLiteral("cancel") ||
                focusedName() == QStringLiteral("confirm"));

        // Back on a button leaves the dialog, once however long it is held; the page hears
        // nothing of it.
        press(Qt::Key_Escape);
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(QApplication::focusWidget(), &held);
        QCOMPARE(dialogBack.count(), 1);
        press(Qt::Key_Backspace);
        QCOMPARE(dialogBack.count(), 2);
        QCOMPARE(pageBack.count(), 0);

        delete dialog;
        tv.page.findChild<FocusButton *>(QStringLiteral("e"))->setFocus();
        QTRY_COMPARE(focusedName(), QStringLiteral("e"));
        press(Qt::Key_Backspace);
        QCOMPARE(pageBack.count(), 1);
    }

    void theFocusMovedOutOfViewIsScrolledIn()
    {
        QWidget page;
        new FocusTraversal(&page);
        auto *outer = new QVBoxLayout(&page);
        auto *area = new QScrollArea;
        outer->addWidget(area);
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setSpacing(30);
        for (int i = 0; i < 12; ++i)
            column->addWidget(button(QStringLiteral("row%1").arg(i)));
        area->setWidget(list);
        area->setWidgetResizable(true);
        page.resize(300, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        list->findChild<FocusButton *>(QStringLiteral("row0"))->setFocus();
        QTRY_COMPARE(focusedName(), QStringLiteral("row0"));
        for (int i = 1; i <= 8; ++i) {
            press(Qt::Key_Down);
            QCOMPARE(focusedName(), QStringLiteral("row%1").arg(i));
            const QWidget *focused = QApplication::focusWidget();
            const QRect shown(focused->mapTo(area->viewport(), QPoint(0, 0)), focused->size());
            QVERIFY2(area->viewport()->rect().contains(shown), qPrintable(focusedName()));
        }
        QVERIFY(area->verticalScrollBar()->value() > 0);
    }

    void theDesktopShowsTheFocusOnlyOnceTheKeyboardMovedIt()
    {
        FocusButton::setFocusAlwaysShown(false);
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        FocusButton *first = button(QStringLiteral("first"));
        FocusButton *second = button(QStringLiteral("second"));
        row->addWidget(first);
        row->addWidget(second);
        window.resize(400, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The window's first focus, or a click's: no ring.
        first->setFocus(Qt::ActiveWindowFocusReason);
        QTRY_VERIFY(first->hasFocus());
        QVERIFY(!first->glowing());
        // The keyboard moves the focus: from then on it shows.
        press(Qt::Key_Right);
        QVERIFY(second->hasFocus());
        QVERIFY(second->glowing());
        press(Qt::Key_Left);
        QVERIFY(first->glowing());
        QVERIFY(!second->glowing());
    }

    void theTelevisionRingShowsPlainlyOnAPillWithoutRoom()
    {
        // A pill with no room around it: the ring lies over its edge, along its whole outline.
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        FocusButton *pill = button(QStringLiteral("pill"), nullptr, QMarginsF());
        FocusButton *other = button(QStringLiteral("other"));
        row->addWidget(pill);
        row->addWidget(other);
        window.resize(400, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        const QImage rest = pill->grab().toImage();
        pill->setFocus(); // no key moved it: the television shows it all the same
        QTRY_VERIFY(pill->glowing());
        const QImage focused = pill->grab().toImage();
        const int h = focused.height();
        const int w = focused.width();
        // Where the rounded ends, the top and the bottom of the pill lie, the ring is white.
        const QList<QPoint> outline{{1, h / 2}, {w - 2, h / 2}, {w / 2, 1}, {w / 2, h - 2}};
        for (const QPoint &at : outline) {
            QVERIFY2(qGray(focused.pixel(at)) > qGray(rest.pixel(at)) + 80,
                     qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
        }
        // The middle of the pill is its own.
        QCOMPARE(focused.pixel(w / 2, h / 2), rest.pixel(w / 2, h / 2));
    }
};

TALV_QTEST_MAIN(FocusTraversalTest)
#include "focus_traversal_qtest.moc"
