#include "screens/tv/tv_logout_dialog.h"

#include "nodes/logout_flow.h"
#include "service_api/api_client.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/card.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/focus_button.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/screen_events.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/tap_filter.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace talv {

namespace {

// Design units of the dialog.
constexpr double logoutDialogWidth = 452;
constexpr double logoutDialogHeight = 222;
constexpr double logoutRadius = 24;
constexpr double logoutQuestionTop = 42;
constexpr double logoutButtonSide = 42;
constexpr double logoutButtonTop = 123;
constexpr double logoutButtonWidth = 172;
constexpr double logoutButtonHeight = 57;

StyledText *logoutCentredText(const QString &text, const QColor &colour, QWidget *parent)
{
    auto *label = new StyledText(text, {.color = colour, .fontSize = 20}, parent);
    label->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    return label;
}

} // namespace

TvLogoutDialog::TvLogoutDialog(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TvLogoutDialog"));
    auto *question =
        new StyledText(QStringLiteral("是否确认退出登录？"),
                       {.color = QColor(Qt::white), .fontSize = 28, .fontWeight = 600}, this);
    question->setObjectName(QStringLiteral("question"));
    question->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto *cancelFace =
        new Card(Card::Look{.fill = Qt::transparent, .radius = 66, .border = QColor(Qt::white)});
    logoutCentredText(QStringLiteral("取消"), Qt::white, cancelFace);
    m_cancel = new FocusButton(
        cancelFace, [](QKeyEvent *) { close(); },
        {.borderRadius = 66, .spacing = QMarginsF(0, 0, 0, 0)}, this);
    m_cancel->setObjectName(QStringLiteral("logoutCancel"));
    TapFilter::attach(cancelFace, [] { close(); });

    auto *confirmFace = new Card(
        Card::Look{.fill = AppPalette::greenStart, .fillEnd = AppPalette::tealEnd, .radius = 66});
    logoutCentredText(QStringLiteral("确认退出"), Qt::black, confirmFace);
    m_confirm = new FocusButton(
        confirmFace, [](QKeyEvent *) { confirm(true); },
        {.borderRadius = 66, .spacing = QMarginsF(0, 0, 0, 0), .autofocus = true}, this);
    m_confirm->setObjectName(QStringLiteral("logoutConfirm"));
    TapFilter::attach(confirmFace, [] { confirm(false); });
}

TvLogoutDialog *TvLogoutDialog::open()
{
    OverlayLayer *layer = OverlayLayer::current();
    if (!layer)
        return nullptr;
    auto *dialog = new TvLogoutDialog;
    const DesignScale s = DesignScale::of(layer->host());
    dialog->resize(s.px(logoutDialogWidth), s.px(logoutDialogHeight));
    dialog->setMinimumSize(dialog->size());
    layer->showDialog(dialog, {.tag = QString::fromLatin1(tag)});
    return dialog;
}

void TvLogoutDialog::close()
{
    if (OverlayLayer *layer = OverlayLayer::current())
        layer->closeByTag(QString::fromLatin1(tag));
}

void TvLogoutDialog::confirm(bool bySelectKey)
{
    // The dialog never stays over the login screen.
    close();
    LogoutFlow::run(ApiClient::instance(), LogoutFlow::tvOrder(bySelectKey),
                    [] { ScreenEvents::instance().requestLogin(); });
}

void TvLogoutDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Backspace) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TvLogoutDialog::paintEvent(QPaintEvent *)
{
    const DesignScale s = DesignScale::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x24, 0x33));
    p.drawRoundedRect(QRectF(rect()), s(logoutRadius), s(logoutRadius));
}

void TvLogoutDialog::resizeEvent(QResizeEvent *)
{
    const DesignScale s = DesignScale::of(this);
    if (auto *question = findChild<StyledText *>(QStringLiteral("question")))
        question->setGeometry(0, s.px(logoutQuestionTop), width(), s.px(40));
    m_cancel->setGeometry(
        QRectF(s(logoutButtonSide), s(logoutButtonTop), s(logoutButtonWidth), s(logoutButtonHeight))
            .toRect());
    m_confirm->setGeometry(QRectF(width() - s(logoutButtonSide) - s(logoutButtonWidth),
                                  s(logoutButtonTop), s(logoutButtonWidth), s(logoutButtonHeight))
                               .toRect());
}

} // namespace talv
