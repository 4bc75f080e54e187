#include "ui_kit/markdown_view.h"

#include "ui_kit/design_scale.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>

namespace talv {

MarkdownView::MarkdownView(const Style &style, QWidget *parent)
    : QTextBrowser(parent), m_style(style)
{
    AppTextStyle::installFontSubstitutions();
    setReadOnly(true);
    setOpenLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(documentStyleSheet());
}

QString MarkdownView::documentStyleSheet()
{
    // A thin, see-through scroll bar without arrows: the widget style's own is a bright bar that
    // stands out on the dark panels the documents are shown in.
    return QStringLiteral(
        "QTextBrowser { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(160, 160, 160, 120); border-radius: 3px;"
        " min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");
}

void MarkdownView::setMarkdownText(const QString &markdown)
{
    m_markdown = markdown;
    render();
}

void MarkdownView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    if (DesignScale::of(this).factor() != m_renderedFactor)
        render();
}

void MarkdownView::render()
{
    const DesignScale s = DesignScale::of(this);
    m_renderedFactor = s.factor();
    const int scroll = verticalScrollBar()->value();
    // Through the view, not its document: the view's cursor goes back to the start, so the view
    // does not follow it to the end of the new text.
    setMarkdown(m_markdown);
    QTextDocument *doc = document();
    doc->setDocumentMargin(0);
    // The room around the text belongs to the document, so it scrolls with the text and the
    // scroll bar keeps to the view's edge.
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    frame.setLeftMargin(s(m_style.padding.left()));
    frame.setTopMargin(s(m_style.padding.top()));
    frame.setRightMargin(s(m_style.padding.right()));
    frame.setBottomMargin(s(m_style.padding.bottom()));
    doc->rootFrame()->setFrameFormat(frame);
    // Lists step in by the form's measure, at the window's scale unless sizes are logical.
    doc->setIndentWidth(m_style.logicalSizes ? m_style.listIndent : s(m_style.listIndent));

    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (m_style.quoteMargin && block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel)) {
            QTextBlockFormat quote = block.blockFormat();
            quote.setLeftMargin(s(*m_style.quoteMargin));
            quote.setRightMargin(s(*m_style.quoteMargin));
            QTextCursor(block).setBlockFormat(quote);
        }
        const int level = block.blockFormat().headingLevel();
        const std::optional<BlockStyle> &style = level == 1   ? m_style.heading1
                                                 : level == 2 ? m_style.heading2
                                                 : level == 0 ? m_style.paragraph
                                                              : std::optional<BlockStyle>();
        if (!style)
            continue;
        QTextCursor cursor(block);
        QTextBlockFormat blockFormat = block.blockFormat();
        blockFormat.setLineHeight(style->lineHeight * 100, QTextBlockFormat::ProportionalHeight);
        cursor.setBlockFormat(blockFormat);
        // Each run keeps its own emphasis (a strong run in a paragraph stays bold) and link look;
        // family, size, weight and colour are the block's.
        const AppTextStyle &text = style->text;
        const auto styled = [&](QTextCharFormat format) {
            format.setFontFamilies({QString::fromLatin1(AppTextStyle::documentFamily)});
            if (text.fontSize) {
                format.clearProperty(QTextFormat::FontSizeAdjustment);
                format.clearProperty(QTextFormat::FontPointSize);
                const int pixels =
                    m_style.logicalSizes ? qRound(*text.fontSize) : s.px(*text.fontSize);
                format.setProperty(QTextFormat::FontPixelSize, qMax(1, pixels));
            }
            const bool strong = level == 0 && format.fontWeight() >= QFont::Bold;
            if (text.fontWeight && !strong)
                format.setFontWeight(QFont::Weight(*text.fontWeight));
            if (text.color && !format.isAnchor())
                format.setForeground(*text.color);
            return format;
        };
        // The block's own format sizes and colours a list item's bullet like its text.
        cursor.setBlockCharFormat(styled(block.charFormat()));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = styled(fragment.charFormat());
            QTextCursor run(doc);
            run.setPosition(fragment.position());
            run.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            run.setCharFormat(format);
        }
    }
    verticalScrollBar()->setValue(scroll);
}

} // namespace talv
