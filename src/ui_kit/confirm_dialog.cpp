/*
 * Builds a question card with a title, an HTML body and two buttons, and shows it in the current
 * overlay layer. A button closes the dialog through OverlayLayer with false or true; that value
 * arrives in the callback given to showDialog(), which passes it to the caller's answer. The
 * widget itself knows nothing of the answer.
 */
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/log_category.h"

#include "l10n/app_strings.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/overlay_layer.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace talv {

namespace {

QPushButton *textButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #3F51B5; border: none;"
                                         " padding: 8px 12px; }"
                                         "QPushButton:hover { background: #143F51B5;"
                                         " border-radius: 18px; }"));
    appTextStyle({.fontSize = 14, .fontWeight = 500}).applyTo(button);
    return button;
}

} // namespace

ConfirmDialog::ConfirmDialog(const QString &title, const QString &contentHtml, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ConfirmDialog"));
    // Lets the background show at the rounded corners that paintEvent() leaves unpainted.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);

    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("ConfirmDialogTitle"));
    titleLabel->setWordWrap(true);
    appTextStyle({.color = QColor(0x1B, 0x1B, 0x1F), .fontSize = 22}).applyTo(titleLabel);
    layout->addWidget(titleLabel);

    // The content box: 300 wide, at most 200 high; longer text scrolls inside it.
    m_content = new QTextBrowser(this);
    m_content->setObjectName(QStringLiteral("ConfirmDialogContent"));
    m_content->setFrameShape(QFrame::NoFrame);
    // Otherwise QTextBrowser would try to load an activated link in place of the question.
    m_content->setOpenLinks(false);
    m_content->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_content->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->viewport()->setAutoFillBackground(false);
    m_content->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    appTextStyle({.color = QColor(0x46, 0x46, 0x4F), .fontSize = 16}).applyTo(m_content);
    m_content->setHtml(contentHtml);
    m_content->setFixedWidth(300);
    // The height depends on where lines wrap, so the text is laid out at the viewport's width
    // before it is measured. Font, HTML and fixed width have to be set before this.
    m_content->document()->setTextWidth(m_content->viewport()->width());
    const int contentHeight = int(m_content->document()->size().height()) + 4;
    // A text 60 high gives a box of 64, one of 14 is raised to 24, and one of 500 is held at 200
    // and scrolls.
    m_content->setFixedHeight(qBound(24, contentHeight, 200));
    layout->addWidget(m_content);

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton *cancel = textButton(AppStrings::cancel(), this);
    cancel->setObjectName(QStringLiteral("ConfirmDialogCancel"));
    QPushButton *confirm = textButton(AppStrings::confirm(), this);
    confirm->setObjectName(QStringLiteral("ConfirmDialogConfirm"));
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    layout->addLayout(actions);

    connect(cancel, &QPushButton::clicked, this,
            [this] { OverlayLayer::closeDialogOf(this, false); });
    connect(confirm, &QPushButton::clicked, this,
            [this] { OverlayLayer::closeDialogOf(this, true); });
}

void ConfirmDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF3, 0xF1, 0xF8));
    painter.drawRoundedRect(rect(), 28, 28);
}

// Returns false without calling the answer when there is no layer or host window. True means only
// that the dialog was handed to the layer, not that the user confirmed.
bool ConfirmDialog::show(const QString &title, const QString &contentHtml, Answer answer)
{
    OverlayLayer *layer = OverlayLayer::current();
    if (!layer || !layer->host()) {
        qCWarning(uiLog).noquote() << "[Dialog] no window to show the question in:" << title;
        return false;
    }
    OverlayDialogOptions options;
    options.blurBackground = true;
    layer->showDialog(new ConfirmDialog(title, contentHtml), options,
                      [answer = std::move(answer)](const QVariant &result) {
                          // The caller may pass an empty answer when the outcome does not matter;
                          // calling it would throw.
                          if (!answer)
                              return;
                          // An invalid QVariant also converts to false, so validity is checked
                          // first to keep a close without a result apart from a cancel.
                          if (result.isValid())
                              answer(result.toBool());
                          else
                              answer(std::nullopt);
                      });
    return true;
}

} // namespace talv
