// Design units, the application's text style and drag-to-scroll.

#include "support/test_services.h"
#include "ui_kit/app_scroll_behavior.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/design_scale_watcher.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace talv;

namespace {

// A widget whose preferred size is a fixed number of design units.
class DesignBox final : public QWidget
{
public:
    using QWidget::QWidget;
    QSize sizeHint() const override
    {
        const DesignScale s = DesignScale::of(this);
        return {s.px(200), s.px(68)};
    }
};

} // namespace

class DesignScaleTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { DesignScale::setDesignSize({1000, 680}); }

    void scalesByWindowWidthOverDesignWidth()
    {
        QWidget window;
        auto *child = new QWidget(&window);
        window.resize(1000, 300);
        QCOMPARE(DesignScale::of(child)(24), 24.0);
        window.resize(500, 900); // the height plays no part
        QCOMPARE(DesignScale::of(child)(24), 12.0);
        QCOMPARE(DesignScale::of(child)(0), 0.0);
        window.resize(1500, 100);
        QCOMPARE(DesignScale::of(child).px(680), 1020);

        DesignScale::setDesignSize({750, 1082});
        QCOMPARE(DesignScale::forWidth(375).factor(), 0.5);
        DesignScale::setDesignSize({1280, 720});
        QCOMPARE(DesignScale::forWidth(1920).factor(), 1.5);
        DesignScale::setDesignSize({});
        QCOMPARE(DesignScale::forWidth(1920).factor(), 1.0);
    }

    void aResizedWindowLaysOutAgain()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *box = new DesignBox;
        box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(box, 0, Qt::AlignLeft | Qt::AlignTop);
        auto *watcher = new DesignScaleWatcher(&window);
        QSignalSpy changed(watcher, &DesignScaleWatcher::scaleChanged);
        window.resize(1000, 680);
        window.show();
        QTRY_COMPARE(box->size(), QSize(200, 68));
        window.resize(1500, 680);
        QTRY_COMPARE(box->size(), QSize(300, 102));
        QCOMPARE(changed.last().at(0).toDouble(), 1.5);
    }

    void textStyleSetsTheFamilyAndOnlyWhatIsAsked()
    {
        QFont inherited(QStringLiteral("DejaVu Sans"));
        inherited.setPixelSize(17);
        inherited.setWeight(QFont::Light);
        const QFont plain = appTextStyle().font(inherited);
        QCOMPARE(plain.families().value(0), QStringLiteral("SourceHanSansCN"));
        QCOMPARE(plain.pixelSize(), 17);
        QCOMPARE(plain.weight(), QFont::Light);
        QVERIFY(!plain.underline());
        // The design's family is drawn with the installed CJK font.
        QCOMPARE(QFontInfo(plain).family(), QStringLiteral("Noto Sans CJK SC"));
        QCOMPARE(QFontInfo(appTextStyle().font(inherited)).family(),
                 QFontInfo(QFont(QStringLiteral("MiSans"))).family());

        const AppTextStyle styled =
            appTextStyle({.color = QColor(0xFE, 0xF8, 0x4C),
                          .fontSize = 21,
                          .fontWeight = 500,
                          .decoration = AppTextStyle::Decoration::underline});
        const QFont font = styled.font(inherited);
        QCOMPARE(font.pixelSize(), 21);
        QCOMPARE(font.weight(), QFont::Medium);
        QVERIFY(font.underline());
        // Each weight the screens use is drawn with its own face of the CJK font, not the
        // nearest of Regular and Bold.
        for (const int weight : {300, 400, 500, 700}) {
            const QFontInfo drawn(appTextStyle({.fontWeight = weight}).font(inherited));
            QCOMPARE(drawn.family(), QStringLiteral("Noto Sans CJK SC"));
            QCOMPARE(int(drawn.weight()), weight);
        }
        QCOMPARE(styled.colorOr(Qt::white), QColor(0xFE, 0xF8, 0x4C));
        QCOMPARE(appTextStyle().colorOr(Qt::white), QColor(Qt::white));

        QLabel label(QStringLiteral("连接"));
        styled.applyTo(&label);
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(0xFE, 0xF8, 0x4C));
        QCOMPARE(label.font().pixelSize(), 21);
    }

    void leftDragScrollsAListAndAPressWithoutMovingStaysAClick()
    {
        AppScrollBehavior::installOnApplication();
        QListWidget list;
        for (int i = 0; i < 200; ++i)
            list.addItem(QStringLiteral("node %1").arg(i));
        list.resize(200, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QWidget *viewport = list.viewport();
        QScrollBar *bar = list.verticalScrollBar();
        bar->setSingleStep(1);
        QCOMPARE(bar->value(), 0);

        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(50, 150));
        QTest::mouseMove(viewport, QPoint(50, 120));
        QTest::mouseMove(viewport, QPoint(50, 40));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(50, 40));
        QCOMPARE(bar->value(), 110);             // the content followed the pointer
        QVERIFY(list.selectedItems().isEmpty()); // a drag selects nothing

        QSignalSpy clicked(&list, &QListWidget::itemClicked);
        QListWidgetItem *target = list.itemAt(QPoint(50, 10));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(50, 10));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.at(0).at(0).value<QListWidgetItem *>(), target);

        // Dragging with the right button does nothing; the wheel scrolls as usual.
        QTest::mousePress(viewport, Qt::RightButton, {}, QPoint(50, 150));
        QTest::mouseMove(viewport, QPoint(50, 20));
        QTest::mouseRelease(viewport, Qt::RightButton, {}, QPoint(50, 20));
        QCOMPARE(bar->value(), 110);
        QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), {},
                          QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        QVERIFY(bar->value() > 110);
    }

    void aDragThatStartsOnAPagesControlScrollsThePage()
    {
        AppScrollBehavior::installOnApplication();
        QScrollArea area;
        auto *page = new QWidget;
        page->setFixedSize(200, 1000);
        auto *button = new QPushButton(QStringLiteral("go"), page);
        button->setGeometry(10, 100, 100, 60);
        auto *field = new QLineEdit(QStringLiteral("some words to select"), page);
        field->setGeometry(10, 300, 180, 40);
        area.setWidget(page);
        area.resize(220, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QScrollBar *bar = area.verticalScrollBar();
        QSignalSpy clicked(button, &QPushButton::clicked);

        // Press on the button, drag up: the page follows and the button is not clicked. The
        // button holds the pointer while it moves with the page; the pointer's path stays put on
        // the screen, so each point is told where the button is now.
        QWidget *view = area.viewport();
        const auto on = [&](QPoint inView) { return button->mapFrom(view, inView); };
        QTest::mousePress(button, Qt::LeftButton, {}, on(QPoint(50, 150)));
        QTest::mouseMove(button, on(QPoint(50, 140)));
        QTest::mouseMove(button, on(QPoint(50, 110)));
        QTest::mouseRelease(button, Qt::LeftButton, {}, on(QPoint(50, 110)));
        QCOMPARE(bar->value(), 40);
        QCOMPARE(clicked.size(), 0);

        // A press released where it was is the button's click.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 30));
        QCOMPARE(clicked.size(), 1);

        // A drag on the page's text field selects text and leaves the page where it is.
        QTest::mousePress(field, Qt::LeftButton, {}, QPoint(5, 20));
        QTest::mouseMove(field, QPoint(120, 10));
        QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(120, 10));
        QCOMPARE(bar->value(), 40);
        QVERIFY(field->hasSelectedText());

        // A page that shows all it has keeps its presses as they come.
        page->setFixedSize(200, 150);
        QTRY_COMPARE(bar->maximum(), 0);
        QSignalSpy pressed(button, &QPushButton::pressed);
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(50, 30));
        QCOMPARE(pressed.size(), 1);
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 30));
    }

    void editableTextKeepsItsDragForSelecting()
    {
        AppScrollBehavior::installOnApplication();
        QTextEdit edit;
        edit.setPlainText(QStringLiteral("line\n").repeated(200));
        edit.resize(200, 200);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QTest::mousePress(edit.viewport(), Qt::LeftButton, {}, QPoint(5, 150));
        QTest::mouseMove(edit.viewport(), QPoint(40, 20));
        QTest::mouseRelease(edit.viewport(), Qt::LeftButton, {}, QPoint(40, 20));
        QCOMPARE(edit.verticalScrollBar()->value(), 0);
        QVERIFY(edit.textCursor().hasSelection());
    }
};

TALV_QTEST_MAIN(DesignScaleTest)
#include "design_scale_qtest.moc"
