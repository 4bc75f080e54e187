// The shared kit: every control in each of its states, the overlay layer's toasts, loading
// overlay and dialogs, the text styles, the latency looks, the desktop pictures and the flags.

#include "gallery/gallery.h"

#include "nodes/region_table.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/countdown_trigger.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/desktop_pictures.h"
#include "ui_kit/desktop_toast.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/latency_look.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/qr_code_view.h"
#include "ui_kit/refresh_button.h"
#include "ui_kit/region_chip.h"
#include "ui_kit/speed_test_button.h"
#include "ui_kit/verify_code_button.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <tuple>

using namespace talv;
using namespace talv::gallery;

namespace {

// Draws a sheet of pictures: each at its width, a thin frame around its box, in rows.
class PictureSheet final : public QWidget
{
public:
    struct Item
    {
        AppImage image;
        double width;
    };
    PictureSheet(QList<Item> items, double designWidth)
        : m_items(std::move(items)), m_designWidth(designWidth)
    {
    }

    QSize sizeHint() const override { return layOut().size().toSize() + QSize(1, 1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const DesignScale s = DesignScale::of(this);
        double x = 1;
        double y = 1;
        double row = 0;
        for (const Item &item : m_items) {
            const QSizeF size = item.image.sizeAt(s(item.width));
            if (x > 1 && x + size.width() > s(m_designWidth)) {
                x = 1;
                y += row + s(12);
                row = 0;
            }
            const QRectF box(QPointF(x, y), size);
            painter.drawPixmap(box, item.image.pixmap(size.width(), devicePixelRatioF()), QRectF());
            painter.setPen(QPen(QColor(255, 255, 255, 40), 0));
            painter.drawRect(box.adjusted(-0.5, -0.5, 0.5, 0.5));
            x += size.width() + s(12);
            row = qMax(row, size.height());
        }
    }

private:
    QRectF layOut() const
    {
        const DesignScale s = DesignScale::of(this);
        double x = 0;
        double y = 0;
        double row = 0;
        double right = 0;
        for (const Item &item : m_items) {
            const QSizeF size = item.image.sizeAt(s(item.width));
            if (x > 0 && x + size.width() > s(m_designWidth)) {
                x = 0;
                y += row + s(12);
                row = 0;
            }
            x += size.width() + s(12);
            right = qMax(right, x);
            row = qMax(row, size.height());
        }
        return {0, 0, right + 2, y + row + 2};
    }

    QList<Item> m_items;
    double m_designWidth;
};

QLabel *label(const QString &text, const AppTextStyle &style)
{
    auto *view = new QLabel(text);
    AppTextStyle scaled = style;
    if (scaled.fontSize)
        scaled.fontSize = *scaled.fontSize * currentScale();
    view->setFont(scaled.font(view->font()));
    QPalette palette = view->palette();
    palette.setColor(QPalette::WindowText, style.color.value_or(Qt::white));
    view->setPalette(palette);
    return view;
}

// A column of widgets made at the current design scale.
QWidget *column(const std::function<void(QVBoxLayout *)> &fill)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    fill(layout);
    return box;
}

void hover(QWidget *widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    QEnterEvent enter(centre, widget->mapToGlobal(centre), widget->mapToGlobal(centre));
    QApplication::sendEvent(widget, &enter);
}

QWidget *focusPill(const QString &text)
{
    auto *face = label(text, {.color = Qt::white, .fontSize = 20});
    face->setAlignment(Qt::AlignCenter);
    face->setMinimumSize((QSizeF(160, 56) * currentScale()).toSize());
    face->setStyleSheet(
        QStringLiteral("background:#323A4B;border-radius:%1px;").arg(qRound(12 * currentScale())));
    return new FocusButton(face, [](QKeyEvent *) {}, {.borderRadius = 12});
}

PillButton::Options desktopPill(const char *icon)
{
    return {.iconSize = 14,
            .textStyle = AppTextStyle{.color = Qt::white, .fontSize = 12, .fontWeight = 400},
            .icon = AppImage::cached(QString::fromLatin1(icon)),
            .box = QSizeF(72, 32)};
}

QWidget *overlayBackdrop()
{
    return column([](QVBoxLayout *layout) {
        const int margin = qRound(40 * currentScale());
        layout->setContentsMargins(margin, margin, margin, margin);
        layout->addWidget(label(QStringLiteral("页面内容 · Page content"),
                                {.color = Qt::white, .fontSize = 28, .fontWeight = 700}));
        layout->addWidget(label(QStringLiteral("在对话框后面的文字应当被模糊或变暗。"),
                                {.color = QColor(0xB4BAC6), .fontSize = 18}));
        layout->addStretch();
    });
}

} // namespace

TALV_GALLERY_SHOTS(kit)
{
    // Focus button: resting, and with the focus, on a button with room around its child and on a
    // pill with none. The television always shows the focus.
    add({.name = QStringLiteral("kit_focus_button_rest"), .form = Form::tv(), .make = [] {
             return focusPill(QStringLiteral("确认"));
         }});
    add({.name = QStringLiteral("kit_focus_button_focused"),
         .form = Form::tv(),
         .make = [] { return focusPill(QStringLiteral("确认")); },
         .settle = [](QWidget *button, QWidget *window) { focus(button, window); }});
    add({.name = QStringLiteral("kit_focus_button_pill_focused"),
         .form = Form::tv(),
         .make = [] { return new RefreshButton([] {}); },
         .settle =
             [](QWidget *button, QWidget *window) {
                 focus(static_cast<RefreshButton *>(button)->focusButton(), window);
             }});
    // The desktop: the window's first focus shows nothing; once the keyboard moved it, it shows.
    add({.name = QStringLiteral("kit_focus_button_desktop_first_focus"),
         .make =
             [] {
                 return new SpeedTestButton([] {}, 1.3, desktopPill("pc_proxy_lighting_icon.png"));
             },
         .settle =
             [](QWidget *button, QWidget *window) {
                 focus(static_cast<SpeedTestButton *>(button)->focusButton(), window);
             }});
    add({.name = QStringLiteral("kit_focus_button_desktop_keyboard"),
         .make =
             [] {
                 return new SpeedTestButton([] {}, 1.3, desktopPill("pc_proxy_lighting_icon.png"));
             },
         .settle =
             [](QWidget *button, QWidget *window) {
                 window->setAttribute(Qt::WA_KeyboardFocusChange);
                 focus(static_cast<SpeedTestButton *>(button)->focusButton(), window,
                       Qt::TabFocusReason);
             }});

    // Refresh and speed-test pills: the television defaults and the desktop proxy page's
    // look, at rest and mid-animation.
    add({.name = QStringLiteral("kit_refresh_button_tv"), .form = Form::tv(), .make = [] {
             return new RefreshButton([] {});
         }});
    add({.name = QStringLiteral("kit_refresh_button_desktop"), .make = [] {
             return new RefreshButton([] {}, desktopPill("pc_proxy_refresh_icon.png"));
         }});
    add({.name = QStringLiteral("kit_refresh_button_desktop_turning"),
         .make = [] { return new RefreshButton([] {}, desktopPill("pc_proxy_refresh_icon.png")); },
         .settle =
             [](QWidget *button, QWidget *) {
                 static_cast<RefreshButton *>(button)->press();
                 wait(300);
             }});
    add({.name = QStringLiteral("kit_speed_test_button_tv"), .form = Form::tv(), .make = [] {
             return new SpeedTestButton([] {}, 1.3);
         }});
    add({.name = QStringLiteral("kit_speed_test_button_desktop"), .make = [] {
             return new SpeedTestButton([] {}, 1.3, desktopPill("pc_proxy_lighting_icon.png"));
         }});
    add({.name = QStringLiteral("kit_speed_test_button_desktop_pulsing"),
         .make =
             [] {
                 return new SpeedTestButton([] {}, 1.3, desktopPill("pc_proxy_lighting_icon.png"));
             },
         .settle =
             [](QWidget *button, QWidget *) {
                 static_cast<SpeedTestButton *>(button)->press();
                 wait(180);
             }});

    // The e-mail code button of both styles: ready, counting down, and ready again.
    for (const auto &[style, form, stem] :
         {std::tuple{VerifyUIStyle::pcStyle, Form::desktop(), "pc"},
          std::tuple{VerifyUIStyle::mobileStyle, Form::phone(), "mobile"}}) {
        const QString base = QStringLiteral("kit_verify_code_button_") + QString::fromLatin1(stem);
        const VerifyUIStyle s = style;
        add({.name = base + QStringLiteral("_ready"), .form = form, .make = [s] {
                 return new VerifyCodeButton(s, nullptr, [] {});
             }});
        add({.name = base + QStringLiteral("_counting"), .form = form, .make = [s] {
                 auto *trigger = new CountdownTrigger;
                 auto *button = new VerifyCodeButton(s, trigger, [] {});
                 trigger->setParent(button);
                 trigger->notify();
                 return button;
             }});
    }

    // Region chips: selected, not selected, and not selected under the mouse.
    for (const auto &[stem, selected, hovered] :
         {std::tuple{"selected", true, false}, std::tuple{"unselected", false, false},
          std::tuple{"unselected_hover", false, true}}) {
        const bool on = selected;
        const bool over = hovered;
        add({.name = QStringLiteral("kit_region_chip_") + QString::fromLatin1(stem),
             .form = Form::tv(),
             .make = [on] { return new RegionChip(QStringLiteral("东亚"), on, 140, [](bool) {}); },
             .settle =
                 [over](QWidget *chip, QWidget *) {
                     if (over)
                         hover(chip);
                 }});
    }

    // QR codes: a login link, and an empty text (a blank square).
    add({.name = QStringLiteral("kit_qr_code"), .form = Form::desktop(), .make = [] {
             auto *view = new QrCodeView(
                 QStringLiteral("https://www.talvero.example/qr/login?id=8d2f"), 200);
             view->setAutoFillBackground(true);
             view->setPalette(QPalette(Qt::white));
             return view;
         }});

    // The desktop toast in its three states and with a status it does not know.
    for (const auto &[status, text] : {std::pair{0, "刷新中"}, std::pair{1, "已刷新"},
                                       std::pair{2, "刷新失败"}, std::pair{7, "已复制"}}) {
        const int st = status;
        const QString message = QString::fromUtf8(text);
        add({.name = QStringLiteral("kit_desktop_toast_%1").arg(st),
             .make = [st, message] { return new DesktopToast(st, message); }});
    }

    // The overlay layer over a page: a toast, the loading overlay, a tagged dialog and the
    // blurred confirm dialog.
    const auto overShot = [](const QString &name, Form form,
                             std::function<void(OverlayLayer *)> open) {
        add({.name = name,
             .form = form,
             .wholeWindow = true,
             .make = overlayBackdrop,
             .settle = [open](QWidget *, QWidget *window) {
                 auto *layer = new OverlayLayer(window);
                 open(layer);
                 wait(60);
             }});
    };
    overShot(QStringLiteral("kit_overlay_toast"), Form::phone(),
             [](OverlayLayer *layer) { layer->showToast(QStringLiteral("节点已切换")); });
    overShot(QStringLiteral("kit_overlay_loading"), Form::tv(),
             [](OverlayLayer *layer) { layer->showLoading(QStringLiteral("加载中...")); });
    overShot(QStringLiteral("kit_overlay_desktop_toast"), Form::desktop(), [](OverlayLayer *layer) {
        layer->showDialog(new DesktopToast(1, QStringLiteral("已刷新")),
                          {.tag = QString::fromLatin1(DesktopToast::tag),
                           .outsideTapCloses = false,
                           .singlePerTag = true});
    });
    overShot(QStringLiteral("kit_overlay_confirm_dialog"), Form::desktop(), [](OverlayLayer *) {
        showConfirmDialog(QStringLiteral("提示"),
                          QStringLiteral("确定要删除这个配置吗？<u>了解更多</u>"),
                          [](std::optional<bool>) {});
    });

    // Text styles: sizes and the weights the screens use, of the family every screen names, Chinese
    // and Latin.
    add({.name = QStringLiteral("kit_text_styles"), .make = [] {
             return column([](QVBoxLayout *layout) {
                 for (const int weight : {300, 400, 500, 700})
                     for (const double size : {12.0, 16.0, 24.0})
                         layout->addWidget(label(
                             QStringLiteral("一键加速 Connect 123 — %1 / %2").arg(size).arg(weight),
                             {.color = Qt::white, .fontSize = size, .fontWeight = weight}));
             });
         }});

    // Latency looks of every form: none, failed, fast, middle, slow, seconds.
    add({.name = QStringLiteral("kit_latency_looks"), .make = [] {
             return column([](QVBoxLayout *layout) {
                 const std::pair<LatencyLook::Form, const char *> forms[] = {
                     {LatencyLook::Form::desktop, "desktop"},
                     {LatencyLook::Form::tv, "tv"},
                     {LatencyLook::Form::phoneRow, "phone row"},
                     {LatencyLook::Form::phoneCard, "phone card"}};
                 for (const auto &[form, name] : forms) {
                     QString line = QString::fromLatin1(name) + QStringLiteral(": ");
                     auto *row = new QWidget;
                     auto *h = new QHBoxLayout(row);
                     h->setContentsMargins(0, 0, 0, 0);
                     h->addWidget(label(line, {.color = Qt::white, .fontSize = 14}));
                     for (const std::optional<int> ms :
                          {std::optional<int>(), std::optional<int>(-1), std::optional<int>(80),
                           std::optional<int>(320), std::optional<int>(900),
                           std::optional<int>(1250)}) {
                         const LatencyLook look = LatencyLook::of(ms, form);
                         h->addWidget(label(look.text(), {.color = look.color, .fontSize = 14}));
                     }
                     h->addStretch();
                     layout->addWidget(row);
                 }
             });
         }});

    // Every desktop picture at its own design size, and every flag of the region table.
    add({.name = QStringLiteral("kit_desktop_pictures"), .make = [] {
             QList<PictureSheet::Item> items;
             for (const DesktopPictures::Entry &entry : DesktopPictures::all())
                 items.append(
                     {AppImage::cached(entry.name), double(qMin(entry.designSize.width(), 300))});
             return new PictureSheet(items, 960);
         }});
    // The plain pictures of the television and phone forms, each at its own design size.
    const auto assetSheet = [](const QString &name, Form form, const QStringList &folders) {
        add({.name = name, .form = form, .make = [folders, form] {
                 QList<PictureSheet::Item> items;
                 for (const QString &folder : folders) {
                     QDir dir(AppImage::assetRoot() + folder);
                     for (const QString &file :
                          dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
                         const AppImage image = AppImage::asset(folder + file);
                         const double width = image.image().width() / 2.0; // drawn at 2x
                         items.append({image, qMin(width, form.designSize.width() / 3)});
                     }
                 }
                 return new PictureSheet(items, form.designSize.width() - 40);
             }});
    };
    assetSheet(QStringLiteral("kit_tv_pictures"), Form::tv(), {QStringLiteral("images/tv/")});
    assetSheet(QStringLiteral("kit_phone_pictures"), Form::phone(),
               {QStringLiteral("images/"), QStringLiteral("images/home/"),
                QStringLiteral("images/login/"), QStringLiteral("images/proxy/"),
                QStringLiteral("images/setting/")});

    add({.name = QStringLiteral("kit_flags"), .make = [] {
             QStringList codes;
             for (const RegionTable::Row &row : RegionTable::rows())
                 codes.append(row.flag);
             codes.sort();
             QList<PictureSheet::Item> items;
             for (const QString &code : codes)
                 items.append({AppImage::flag(code), 40});
             return new PictureSheet(items, 960);
         }});
}
