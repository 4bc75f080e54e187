#include "ui_kit/agreement_panel.h"

#include "ui_kit/app_image.h"
#include "ui_kit/app_palette.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/asset_texts.h"
#include "ui_kit/card.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/image_view.h"
#include "ui_kit/markdown_view.h"
#include "ui_kit/overlay_layer.h"
#include "ui_kit/styled_text.h"
#include "ui_kit/tap_filter.h"

#include <QFuture>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>

namespace talv {

AgreementPanel::Look AgreementPanel::Look::desktop()
{
    return Look{.panel = QSizeF(600, 400),
                .radius = 12,
                .top = 20,
                .headerInset = 15,
                .titleSize = 20,
                .closeImage = QStringLiteral("pc_setting_protocal_close.png"),
                .closeWidth = 16,
                .headerGap = 10,
                .bottom = 15,
                .spinnerSide = 36,
                .spinnerStroke = 4,
                .fill = QColor(0x1C, 0x20, 0x2B),
                .border = QColor(0xFF, 0xFF, 0xFF, 0x1F),
                .document = {.paragraph = MarkdownView::BlockStyle{{.color = AppPalette::dimmedText,
                                                                    .fontSize = 12,
                                                                    .fontWeight = 300},
                                                                   1.7},
                             .heading1 =
                                 MarkdownView::BlockStyle{
                                     {.color = Qt::white, .fontSize = 18, .fontWeight = 400}, 2.5},
                             .heading2 =
                                 MarkdownView::BlockStyle{
                                     {.color = Qt::white, .fontSize = 14, .fontWeight = 300}, 2.5},
                             .padding = QMarginsF(15, 5, 15, 0)}};
}

namespace {

// A turning arc while the document is read.
class Spinner final : public QWidget
{
public:
    Spinner(double side, double stroke, QColor colour, QWidget *parent)
        : QWidget(parent), m_side(side), m_stroke(stroke), m_colour(colour),
          m_turn(new QVariantAnimation(this))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        m_turn->setStartValue(0.0);
        m_turn->setEndValue(360.0);
        m_turn->setDuration(1000);
        m_turn->setLoopCount(-1);
        connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_angle = value.toDouble();
            update();
        });
        m_turn->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const double side = DesignScale::of(this)(m_side);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_colour, m_stroke, Qt::SolidLine, Qt::RoundCap));
        const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
        painter.drawArc(box, int(-m_angle * 16), 270 * 16);
    }

private:
    double m_side;   // design units
    double m_stroke; // logical pixels
    QColor m_colour;
    QVariantAnimation *m_turn;
    double m_angle = 0;
};

} // namespace

AgreementPanel::AgreementPanel(const Look &look, const QString &title, const QString &fileName,
                               QWidget *parent)
    : QWidget(parent), m_look(look),
      m_card(new Card({.fill = look.fill, .radius = look.radius, .border = look.border}, this)),
      m_title(new StyledText(
          title, {.color = Qt::white, .fontSize = look.titleSize, .fontWeight = 500}, m_card)),
      m_close(cachedImage(look.closeImage, look.closeWidth, m_card)), m_body(new QWidget(m_card)),
      m_states(new QStackedLayout(m_body)),
      m_spinner(new Spinner(look.spinnerSide, look.spinnerStroke, look.text, m_body)),
      m_error(new StyledText(QString(), {}, m_body)),
      m_document(new MarkdownView(look.document, m_body))
{
    setObjectName(QStringLiteral("AgreementPanel"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    m_title->setAlignment(look.titleAlignment);
    m_close->setObjectName(QStringLiteral("agreementClose"));
    m_close->setFallback(ImageView::Fallback::close);
    // A page without a close image (the television's) centres its title over the text.
    if (look.closeImage.isEmpty())
        m_title->setAlignment(Qt::AlignCenter);
    m_document->setObjectName(QStringLiteral("agreementBody"));
    QPalette palette = m_document->palette();
    palette.setColor(QPalette::Text, look.text);
    palette.setColor(QPalette::Base, Qt::transparent);
    m_document->setPalette(palette);
    m_error->setStyle({.color = look.text});
    m_error->setAlignment(Qt::AlignCenter);
    m_states->addWidget(m_spinner);
    m_states->addWidget(m_error);
    m_states->addWidget(m_document);
    m_states->setCurrentWidget(m_spinner);

    TapFilter::attach(m_close, [this] { OverlayLayer::closeDialogOf(this); });

    // Read after the panel is up, so the spinner shows while the text is on its way.
    const QPointer<AgreementPanel> self(this);
    QTimer::singleShot(0, this, [self, fileName] {
        if (!self)
            return;
        const QFuture<QString> load = AssetTexts::loadAssetText(QStringLiteral("docs/") + fileName);
        const QString error = assetTextError(load);
        if (error.isEmpty())
            self->showText(load.result());
        else
            self->showError(error);
    });
}

QSize AgreementPanel::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return QSize(s.px(m_look.panel.width()), s.px(m_look.panel.height()));
}

void AgreementPanel::showText(const QString &markdown)
{
    m_document->setMarkdownText(markdown);
    m_state = State::shown;
    m_states->setCurrentWidget(m_document);
}

void AgreementPanel::showError(const QString &error)
{
    m_errorText = error;
    m_error->setText(error);
    m_state = State::failed;
    m_states->setCurrentWidget(m_error);
}

void AgreementPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void AgreementPanel::layOut()
{
    const DesignScale s = DesignScale::of(this);
    m_card->setGeometry(rect());
    const int inset = s.px(m_look.headerInset);
    const QSize title = m_title->sizeHint();
    const QSize close = m_close->sizeHint();
    const int headerTop = s.px(m_look.top);
    const bool header = !m_title->text().isEmpty() || !m_look.closeImage.isEmpty();
    m_title->setVisible(header);
    m_close->setVisible(header);
    const int headerHeight = header ? std::max(title.height(), close.height()) : 0;
    // Without a close image the title has the header's whole width, centred.
    const int titleWidth =
        m_look.closeImage.isEmpty() ? width() - 2 * inset : width() - 3 * inset - close.width();
    m_title->setGeometry(inset, headerTop + (headerHeight - title.height()) / 2, titleWidth,
                         title.height());
    m_close->setGeometry(width() - inset - close.width(),
                         headerTop + (headerHeight - close.height()) / 2, close.width(),
                         close.height());
    const int bodyTop = headerTop + headerHeight + s.px(m_look.headerGap);
    m_body->setGeometry(0, bodyTop, width(), height() - bodyTop - s.px(m_look.bottom));
}

void showAgreementDialog(const AgreementPanel::Look &look, const QString &title,
                         const QString &fileName)
{
    if (OverlayLayer *layer = OverlayLayer::current())
        layer->showDialog(new AgreementPanel(look, title, fileName), OverlayDialogOptions{});
}

void openTermsOfService(const AgreementPanel::Look &look)
{
    showAgreementDialog(look, QStringLiteral("服务条款"), QStringLiteral("tos.md"));
}

void openPrivacyPolicy(const AgreementPanel::Look &look)
{
    showAgreementDialog(look, QStringLiteral("隐私政策"), QStringLiteral("privacy.md"));
}

} // namespace talv
