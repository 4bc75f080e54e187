#include "screens/tv/tv_document_page.h"

#include "screens/tv/tv_page_background.h"
#include "ui_kit/agreement_panel.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/focus_traversal.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QScrollBar>

namespace talv {

namespace documentSize {
// Design units of the television's 1280 × 720.
constexpr double marginSide = 48;
constexpr double marginTopBottom = 40;
constexpr std::chrono::milliseconds scrollTime{150};

AgreementPanel::Look documentLook()
{
    const MarkdownView::BlockStyle heading{{.color = Qt::white, .fontSize = 24, .fontWeight = 400},
                                           2.5};
    return AgreementPanel::Look{
        .panel = QSizeF(1280 - 2 * marginSide, 720 - 2 * marginTopBottom),
        .radius = 12,
        .top = 36,
        .headerInset = 0,
        .titleSize = 28,
        .closeImage = {},
        .closeWidth = 0,
        .headerGap = 20,
        .bottom = 20,
        .titleAlignment = Qt::AlignCenter,
        .spinnerSide = 36,
        .spinnerStroke = 4,
        .fill = QColor(0x14, 0x18, 0x22, 0xCC),
        .border = Qt::transparent,
        .document = {
            .paragraph =
                MarkdownView::BlockStyle{
                    {.color = AppPalette::dimmedText, .fontSize = 20, .fontWeight = 300}, 1.7},
            .heading1 = heading,
            .heading2 = heading,
            .padding = QMarginsF(16, 16, 16, 36)}};
}
} // namespace documentSize

TvDocumentPage::TvDocumentPage(Document document, QWidget *parent)
    : QWidget(parent), m_frame(new TvPageBackground(new QWidget, this)),
      m_panel(new AgreementPanel(
          documentSize::documentLook(),
          document == Document::privacy ? QStringLiteral("隐私协议") : QStringLiteral("服务条款"),
          document == Document::privacy ? QStringLiteral("privacy.md") : QStringLiteral("tos.md"),
          m_frame->child()))
{
    setObjectName(document == Document::privacy ? QStringLiteral("TvPrivacyPage")
                                                : QStringLiteral("TvTermsPage"));
    setWindowTitle(objectName());
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    // The page is a focus scope of its own, without controls: no arrow leads to the controls of
    // the page it lies over, and back closes it.
    auto *traversal = new FocusTraversal(this);
    connect(traversal, &FocusTraversal::back, this, [this] { goBack(); });
    // The document scrolls by the page's keys only; it never takes the focus from the page.
    m_panel->setFocusPolicy(Qt::NoFocus);
    m_panel->document()->setFocusPolicy(Qt::NoFocus);
    m_scroll = new QPropertyAnimation(m_panel->document()->verticalScrollBar(), "value", this);
    m_scroll->setDuration(int(documentSize::scrollTime.count()));
    QEasingCurve ease(QEasingCurve::BezierSpline);
    ease.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    m_scroll->setEasingCurve(ease);
}

void TvDocumentPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

void TvDocumentPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const DesignScale s = DesignScale::of(this);
    m_frame->setGeometry(rect());
    const QRect box = m_frame->box();
    m_panel->setGeometry(s.px(documentSize::marginSide), s.px(documentSize::marginTopBottom),
                         box.width() - 2 * s.px(documentSize::marginSide),
                         box.height() - 2 * s.px(documentSize::marginTopBottom));
}

void TvDocumentPage::keyPressEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Down:
        scrollBy(scrollStep);
        return;
    case Qt::Key_Up:
        scrollBy(-scrollStep);
        return;
    case Qt::Key_Escape:
    case Qt::Key_Back:
    case Qt::Key_Backspace:
        goBack();
        return;
    default:
        event->ignore();
        return;
    }
}

void TvDocumentPage::goBack()
{
    emit backRequested();
    close();
}

void TvDocumentPage::scrollBy(int pixels)
{
    // While the text is loading or could not be read the bar has no range: nothing moves.
    QScrollBar *bar = m_panel->document()->verticalScrollBar();
    // A step during a running step goes on from where that one ends, unless the view was moved
    // meanwhile by other means.
    const bool stepping = m_scroll->state() == QAbstractAnimation::Running &&
                          m_scroll->currentValue().toInt() == bar->value();
    const int from = stepping ? m_scroll->endValue().toInt() : bar->value();
    const int to = std::clamp(from + pixels, bar->minimum(), bar->maximum());
    m_scroll->stop();
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(to);
    m_scroll->start();
}

} // namespace talv
