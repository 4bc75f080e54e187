#include "screens/phone/phone_document_page.h"

#include "screens/phone/phone_back_icon.h"
#include "screens/phone/phone_page_ground.h"
#include "ui_kit/agreement_panel.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/styled_text.h"

namespace talv {

struct PhoneDocumentPage::Sizes
{
    static constexpr double headerTop = 88;
    static constexpr double headerHeight = 88;
    static constexpr double headerInset = 30;
    static constexpr double backSide = 40;
    static constexpr double titleSize = 36;
    static constexpr double panelTop = 176;
    static constexpr double documentSide = 25;
    static constexpr double documentTop = 10;
};

namespace {

// The document on the white panel; its text sizes are logical pixels, not design units.
AgreementPanel::Look phoneDocumentLook(PhoneDocumentPage::Document document)
{
    const MarkdownView::BlockStyle heading{{.fontSize = 13, .fontWeight = 700}, 2.5};
    MarkdownView::Style style{
        .paragraph = MarkdownView::BlockStyle{{.fontSize = 11, .fontWeight = 400}, 1.7},
        .heading1 = heading,
        .heading2 = heading,
        .padding = QMarginsF(16, 16, 16, 16),
        .logicalSizes = true};
    // The terms keep their block quotes flush with the text.
    if (document == PhoneDocumentPage::Document::terms)
        style.quoteMargin = 0;
    return AgreementPanel::Look{.panel = {},
                                .radius = 0,
                                .top = 0,
                                .headerInset = 0,
                                .titleSize = 0,
                                .closeImage = {},
                                .closeWidth = 0,
                                .headerGap = 0,
                                .spinnerSide = 48,
                                .spinnerStroke = 3,
                                .fill = Qt::white,
                                .border = Qt::transparent,
                                .text = QColor(0x1A, 0x1A, 0x1A),
                                .document = style};
}

} // namespace

PhoneDocumentPage::PhoneDocumentPage(Document document, QWidget *parent)
    : QWidget(parent), m_sheet(new QWidget(this)),
      m_back(new PhoneBackIcon(this, Sizes::backSide, Sizes::backSide, this)),
      m_title(new StyledText(document == Document::privacy ? QStringLiteral("隐私政策")
                                                           : QStringLiteral("服务条款"),
                             {.color = Qt::white, .fontSize = Sizes::titleSize}, this)),
      m_panel(new AgreementPanel(phoneDocumentLook(document), QString(),
                                 document == Document::privacy ? QStringLiteral("privacy.md")
                                                               : QStringLiteral("tos.md"),
                                 this))
{
    setObjectName(document == Document::privacy ? QStringLiteral("PhonePrivacyPage")
                                                : QStringLiteral("PhoneTermsPage"));
    setWindowTitle(objectName());
    PhonePageGround::attach(this, QStringLiteral("images/login/login_top_img.png"));
    m_title->setObjectName(QStringLiteral("documentTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_sheet->setAutoFillBackground(true);
    QPalette palette = m_sheet->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_sheet->setPalette(palette);
}

QString PhoneDocumentPage::title() const
{
    return m_title->text();
}

void PhoneDocumentPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const DesignScale s = DesignScale::of(this);
    // The white sheet covers the top picture from the panel's top down.
    const int panelTop = s.px(Sizes::panelTop);
    m_sheet->setGeometry(0, panelTop, width(), height() - panelTop);
    const int inset = s.px(Sizes::headerInset);
    const int headerTop = s.px(Sizes::headerTop);
    const int headerHeight = s.px(Sizes::headerHeight);
    const QSize back = m_back->sizeHint();
    m_back->setGeometry(inset, headerTop + (headerHeight - back.height()) / 2, back.width(),
                        back.height());
    // An empty box as wide as the icon on the right keeps the title centred.
    const int titleLeft = inset + back.width();
    m_title->setGeometry(titleLeft, headerTop, width() - 2 * titleLeft, headerHeight);
    const int side = s.px(Sizes::documentSide);
    m_panel->setGeometry(side, panelTop + s.px(Sizes::documentTop), width() - 2 * side,
                         height() - panelTop - s.px(Sizes::documentTop));
}

} // namespace talv
