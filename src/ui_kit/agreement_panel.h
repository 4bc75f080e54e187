#pragma once

#include "ui_kit/markdown_view.h"

#include <QColor>
#include <QSizeF>
#include <QWidget>

class QStackedLayout;

namespace talv {

class ImageView;
class StyledText;

// The content of the agreement dialog: a dark panel with the document's title, a close image and
// the document ("docs/" + file name among the assets) rendered from Markdown, scrolling inside
// the panel. Until the text is read a spinner turns; a document that cannot be read shows the
// error's text. Without a title and a close image the document takes the whole panel.
class AgreementPanel final : public QWidget
{
    Q_OBJECT
public:
    // Sizes (design units), colours and the document's styles, per form.
    struct Look
    {
        QSizeF panel{};
        double radius = 0;
        double top = 0; // above the header
        double headerInset = 0;
        double titleSize = 0;
        QString closeImage{};
        double closeWidth = 0;
        double headerGap = 0; // between the header and the document
        double bottom = 0;    // under the document, clear of the rounded corners
        Qt::Alignment titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        double spinnerSide = 0;
        double spinnerStroke = 0; // logical pixels, not scaled
        QColor fill{};
        QColor border{};
        // The document's text, its error and the spinner.
        QColor text{Qt::white};
        MarkdownView::Style document{};

        // The desktop's 600 × 400 dialog.
        [[nodiscard]] static Look desktop();
    };

    AgreementPanel(const Look &look, const QString &title, const QString &fileName,
                   QWidget *parent = nullptr);

    enum class State { loading, failed, shown };
    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] MarkdownView *document() const { return m_document; }
    [[nodiscard]] const QString &errorText() const { return m_errorText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showText(const QString &markdown);
    void showError(const QString &error);
    void layOut();

    Look m_look;
    QWidget *m_card;
    StyledText *m_title;
    ImageView *m_close;
    QWidget *m_body;
    QStackedLayout *m_states;
    QWidget *m_spinner;
    StyledText *m_error;
    MarkdownView *m_document;
    State m_state = State::loading;
    QString m_errorText;
};

// The agreement dialog of that look in the window's overlay layer, without a tag; a tap beside it
// closes it.
void showAgreementDialog(const AgreementPanel::Look &look, const QString &title,
                         const QString &fileName);
// The terms of service ("服务条款", "tos.md") and the privacy policy ("隐私政策", "privacy.md").
void openTermsOfService(const AgreementPanel::Look &look);
void openPrivacyPolicy(const AgreementPanel::Look &look);

} // namespace talv
