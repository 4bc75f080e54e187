#pragma once

#include "ui_kit/app_text_style.h"

#include <QMarginsF>
#include <QTextBrowser>

namespace talv {

// A scrolling, read-only view of a Markdown text (the agreement documents). Paragraphs and list
// items, level-1 and level-2 headings take the styles given (sizes in design units, line heights
// as multiples of the size); deeper headings, emphasis and links keep the reader's defaults.
// Links are not followed.
class MarkdownView final : public QTextBrowser
{
    Q_OBJECT
public:
    // The look of a document view: no ground of its own, a thin scroll bar.
    static QString documentStyleSheet();
    struct BlockStyle
    {
        AppTextStyle text;
        double lineHeight = 1.0;
    };
    struct Style
    {
        std::optional<BlockStyle> paragraph{};
        std::optional<BlockStyle> heading1{};
        std::optional<BlockStyle> heading2{};
        // Room around the text, in design units.
        QMarginsF padding{};
        // The block styles' font sizes are logical pixels, the same at every scale.
        bool logicalSizes = false;
        // The room a block quote keeps on each side, in design units; none: the reader's own.
        std::optional<double> quoteMargin{};
        // How far each level of a list steps in, in design units (logical pixels with
        // `logicalSizes`).
        double listIndent = 24;
    };

    explicit MarkdownView(const Style &style, QWidget *parent = nullptr);

    void setMarkdownText(const QString &markdown);
    [[nodiscard]] const QString &markdownText() const { return m_markdown; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();

    Style m_style;
    QString m_markdown;
    double m_renderedFactor = 0;
};

} // namespace talv
