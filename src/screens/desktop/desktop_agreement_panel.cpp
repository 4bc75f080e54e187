#include "screens/desktop/desktop_agreement_panel.h"

#include "screens/desktop/desktop_card.h"
#include "screens/desktop/desktop_tap_filter.h"
#include "screens/desktop/desktop_text.h"
#include "ui_kit/app_image.h"
#include "ui_kit/app_text_style.h"
#include "ui_kit/asset_texts.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/image_view.h"
#include "ui_kit/markdown_view.h"
#include "ui_kit/overlay_layer.h"

#include <QFuture>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextFrame>
#include <QTimer>
#include <QVariantAnimation>

namespace talv {

namespace {

// The panel in design units.
struct Sizes
{
    static constexpr QSizeF panel{600, 400};
    static constexpr double radius = 12;
    static constexpr double top = 20;
    static constexpr double headerInset = 15;
    static constexpr double titleSize = 20;
    static constexpr double closeWidth = 16;
    static constexpr double headerGap = 10;
    static constexpr double documentInset = 15;
    static constexpr double documentTop = 5;
    static constexpr double spinnerSide = 36;
    static constexpr double spinnerStroke = 4; // logical pixels, not scaled
};

// The document's three replaced styles.
struct DocumentStyle
{
    QColor color;
    double size;
    int weight;
    double lineHeight; // times the size
};
const DocumentStyle paragraphStyle{QColor(0xFF, 0xFF, 0xFF, 0x8C), 12, 300, 1.7};
const DocumentStyle heading1Style{Qt::white, 18, 400, 2.5};
const DocumentStyle heading2Style{Qt::white, 14, 300, 2.5};

// A turning arc while the document is read.
class Spinner final : public QWidget
{
public:
    explicit Spinner(QWidget *parent) : QWidget(parent), m_turn(new QVariantAnimation(this))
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
        const double side = DesignScale::of(this)(Sizes::spinnerSide);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, Sizes::spinnerStroke, Qt::SolidLine, Qt::RoundCap));
        const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
        painter.drawArc(box, int(-m_angle * 16), 270 * 16);
    }

private:
    QVariantAnimation *m_turn;
    double m_angle = 0;
};

} // namespace

DesktopAgreementPanel::DesktopAgreementPanel(const QString &title, const QString &fileName,
                                             QWidget *parent)
    : QWidget(parent), m_card(new DesktopCard({.fill = QColor(0x1C, 0x20, 0x2B),
                                               .radius = Sizes::radius,
                                               .border = QColor(0xFF, 0xFF, 0xFF, 0x1F)},
                                              this)),
      m_title(new DesktopText(
          title, {.color = Qt::white, .fontSize = Sizes::titleSize, .fontWeight = 500}, m_card)),
      m_close(
          cachedImage(QStringLiteral("pc_setting_protocal_close.png"), Sizes::closeWidth, m_card)),
      m_body(new QWidget(m_card)), m_states(new QStackedLayout(m_body)),
      m_spinner(new Spinner(m_body)), m_error(new DesktopText(QString(), {}, m_body)),
      m_document(new QTextBrowser(m_body))
{
    setObjectName(QStringLiteral("DesktopAgreementPanel"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    m_close->setObjectName(QStringLiteral("agreementClose"));
    m_close->setFallback(ImageView::Fallback::close);
    m_document->setObjectName(QStringLiteral("agreementBody"));
    m_document->setFrameShape(QFrame::NoFrame);
    m_document->setOpenLinks(false);
    m_document->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_document->setStyleSheet(MarkdownView::documentStyleSheet());
    QPalette palette = m_document->palette();
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Base, Qt::transparent);
    m_document->setPalette(palette);
    m_error->setStyle({.color = Qt::white});
    m_error->setAlignment(Qt::AlignCenter);
    m_states->addWidget(m_spinner);
    m_states->addWidget(m_error);
    m_states->addWidget(m_document);
    m_states->setCurrentWidget(m_spinner);

    DesktopTapFilter::attach(m_close, [this] { OverlayLayer::closeDialogOf(this); });

    // Read after the panel is up, so the spinner shows while the text is on its way.
    const QPointer<DesktopAgreementPanel> self(this);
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

QSize DesktopAgreementPanel::sizeHint() const
{
    const DesignScale s = DesignScale::of(this);
    return QSize(s.px(Sizes::panel.width()), s.px(Sizes::panel.height()));
}

void DesktopAgreementPanel::showText(const QString &markdown)
{
    m_document->setMarkdown(markdown);
    styleDocument();
    m_state = State::shown;
    m_states->setCurrentWidget(m_document);
}

void DesktopAgreementPanel::showError(const QString &error)
{
    m_errorText = error;
    m_error->setText(error);
    m_state = State::failed;
    m_states->setCurrentWidget(m_error);
}

void DesktopAgreementPanel::styleDocument()
{
    // Paragraphs and list items, level-1 and level-2 headings take the document styles; deeper
    // headings keep the renderer's own, and inside a block emphasis, strong text and links keep
    // theirs.
    const DesignScale s = DesignScale::of(this);
    QTextDocument *document = m_document->document();
    document->setDocumentMargin(0);
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setLeftMargin(s(Sizes::documentInset));
    frame.setRightMargin(s(Sizes::documentInset));
    frame.setTopMargin(s(Sizes::documentTop));
    document->rootFrame()->setFrameFormat(frame);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        const DocumentStyle *style = level == 0   ? &paragraphStyle
                                     : level == 1 ? &heading1Style
                                     : level == 2 ? &heading2Style
                                                  : nullptr;
        if (!style)
            continue;
        QTextCursor cursor(block);
        QTextBlockFormat blockFormat = block.blockFormat();
        blockFormat.setLineHeight(style->lineHeight * 100, QTextBlockFormat::ProportionalHeight);
        cursor.setBlockFormat(blockFormat);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            format.setFontFamilies({QString::fromLatin1(AppTextStyle::documentFamily)});
            format.clearProperty(QTextFormat::FontPointSize);
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            format.setProperty(QTextFormat::FontPixelSize,
                               std::max(1, int(std::lround(s(style->size)))));
            if (format.fontWeight() <= QFont::Normal || level > 0)
                format.setFontWeight(style->weight);
            if (!format.isAnchor())
                format.setForeground(style->color);
            QTextCursor range(document);
            range.setPosition(fragment.position());
            range.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            range.setCharFormat(format);
        }
    }
}

void DesktopAgreementPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void DesktopAgreementPanel::layOut()
{
    const DesignScale s = DesignScale::of(this);
    m_card->setGeometry(rect());
    const int inset = s.px(Sizes::headerInset);
    const QSize title = m_title->sizeHint();
    const QSize close = m_close->sizeHint();
    const int headerTop = s.px(Sizes::top);
    const int headerHeight = std::max(title.height(), close.height());
    m_title->setGeometry(inset, headerTop + (headerHeight - title.height()) / 2,
                         width() - 3 * inset - close.width(), title.height());
    m_close->setGeometry(width() - inset - close.width(),
                         headerTop + (headerHeight - close.height()) / 2, close.width(),
                         close.height());
    const int bodyTop = headerTop + headerHeight + s.px(Sizes::headerGap);
    m_body->setGeometry(0, bodyTop, width(), height() - bodyTop - s.px(Sizes::radius));
}

void showAgreementDialog(const QString &title, const QString &fileName)
{
    if (OverlayLayer *layer = OverlayLayer::current())
        layer->showDialog(new DesktopAgreementPanel(title, fileName), OverlayDialogOptions{});
}

void openTermsOfService()
{
    showAgreementDialog(QStringLiteral("服务条款"), QStringLiteral("tos.md"));
}

void openPrivacyPolicy()
{
    showAgreementDialog(QStringLiteral("隐私政策"), QStringLiteral("privacy.md"));
}

} // namespace talv
