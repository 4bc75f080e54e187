// Draws every shot that the *_shots.cpp files add. Usage:
//   talv_gallery --out DIR [name-pattern]
// Ends with 1 when a shot draws nothing (an empty widget) or no shot matched.

#include "gallery/gallery.h"
#include "support/test_services.h"

#include "l10n/app_strings.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/design_scale_watcher.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/image_cache.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>

namespace talv::gallery {

namespace {

QList<Shot> &shots()
{
    static QList<Shot> list;
    return list;
}

double &scaleNow()
{
    static double value = 1;
    return value;
}

QList<void (*)()> &contributions()
{
    static QList<void (*)()> list;
    return list;
}

class Stage final : public QWidget
{
public:
    // Lays its content out again when the design scale changes, as the application's root does.
    explicit Stage(QColor ground) : m_ground(ground) { new DesignScaleWatcher(this); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_ground); }

private:
    QColor m_ground;
};

// True when the picture has more than one colour (a shot that drew nothing is one flat colour).
bool drewSomething(const QImage &image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

QImage draw(const Shot &shot, double scale)
{
    DesignScale::setDesignSize(shot.form.designSize);
    // The television always shows the focus; the desktop and the phone once a key moved it.
    FocusButton::setFocusAlwaysShown(shot.form.name == Form::tv().name);
    scaleNow() = scale;
    Stage window(shot.form.ground);
    window.setWindowTitle(shot.name);
    const QSize windowSize = (shot.form.designSize * scale).toSize();
    window.resize(windowSize);
    QWidget *widget = shot.make();
    widget->setParent(&window);
    const int inset = qRound(16 * scale);
    if (shot.wholeWindow) {
        widget->setGeometry(window.rect());
    } else {
        const QSize size = shot.box.isEmpty() ? widget->sizeHint() : (shot.box * scale).toSize();
        widget->setGeometry(QRect(QPoint(inset, inset), size));
    }
    // As the application's screens do, the window holds the focus itself until a shot gives it
    // to a control: none is focused when the window is activated.
    window.setFocus(Qt::OtherFocusReason);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return {};
    wait(30);
    if (!shot.wholeWindow && shot.box.isEmpty())
        widget->resize(widget->sizeHint()); // sizes that depend on the scale are known once shown
    if (shot.settle)
        shot.settle(widget, &window);
    wait(30);
    const QRect area =
        shot.wholeWindow
            ? window.rect()
            : widget->geometry().adjusted(-inset, -inset, inset, inset).intersected(window.rect());
    QImage image = window.grab(area).toImage();
    // Pop-ups (a drop-down's menu) are windows of their own: drawn where they stand over the
    // window, as a user sees them.
    QPainter painter(&image);
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top == &window || !top->isVisible() || !top->windowFlags().testFlag(Qt::Popup))
            continue;
        painter.drawPixmap(window.mapFromGlobal(top->geometry().topLeft()) - area.topLeft(),
                           top->grab());
    }
    return image;
}

} // namespace

void add(Shot shot)
{
    shots().append(std::move(shot));
}

double currentScale()
{
    return scaleNow();
}

void wait(int ms)
{
    QTest::qWait(ms);
}

void focus(QWidget *widget, QWidget *window, Qt::FocusReason reason)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        std::fprintf(stderr, "%s: the window was not activated\n",
                     qPrintable(window->windowTitle()));
    widget->setFocus(reason);
}

Contribution::Contribution(void (*contribute)())
{
    contributions().append(contribute);
}

} // namespace talv::gallery

int main(int argc, char **argv)
{
    using namespace talv;
    using namespace talv::gallery;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::shared_ptr<void> services = test::makeTestServices();
    const QStringList args = QCoreApplication::arguments();
    const qsizetype outAt = args.indexOf(QStringLiteral("--out"));
    if (outAt < 0 || outAt + 1 >= args.size()) {
        std::fprintf(stderr, "usage: talv_gallery --out DIR [name-pattern]\n");
        return 2;
    }
    const QString out = args[outAt + 1];
    QStringList rest = args.mid(1);
    rest.remove(rest.indexOf(QStringLiteral("--out")), 2);
    const QRegularExpression pattern(rest.isEmpty() ? QStringLiteral(".") : rest.first());
    QDir().mkpath(out);

    AppStrings::load(AppLocale{QStringLiteral("zh"), {}, QStringLiteral("CN")});
    loadDecryptedImages([](const Result<> &) {});
    for (void (*contribute)() : contributions())
        contribute();

    int drawn = 0;
    int failed = 0;
    for (const Shot &shot : shots()) {
        if (!pattern.match(shot.name).hasMatch())
            continue;
        for (const double scale : shot.scales) {
            const QImage image = draw(shot, scale);
            const QString file =
                QStringLiteral("%1/%2@%3x.png").arg(out, shot.name, QString::number(scale));
            if (!drewSomething(image) || !image.save(file)) {
                std::fprintf(stderr, "%s: nothing drawn\n", qPrintable(file));
                ++failed;
                continue;
            }
            ++drawn;
        }
    }
    std::printf("%d pictures in %s\n", drawn, qPrintable(out));
    return failed == 0 && drawn > 0 ? 0 : 1;
}
