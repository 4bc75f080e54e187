#pragma once

#include <QWidget>

class QStackedLayout;
class QTextBrowser;

namespace talv {

class DesktopText;
class ImageView;

// The content of the agreement dialog: a 600 × 400 dark panel with the document's title, a
// close image and the document ("docs/" + file name among the assets) rendered from Markdown,
// scrolling inside the panel. Until the text is read a spinner turns; a document that cannot be
// read shows the error's text.
class DesktopAgreementPanel final : public QWidget
{
    Q_OBJECT
public:
    DesktopAgreementPanel(const QString &title, const QString &fileName, QWidget *parent = nullptr);

    enum class State { loading, failed, shown };
    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] QTextBrowser *document() const { return m_document; }
    [[nodiscard]] const QString &errorText() const { return m_errorText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showText(const QString &markdown);
    void showError(const QString &error);
    void styleDocument();
    void layOut();

    QWidget *m_card;
    DesktopText *m_title;
    ImageView *m_close;
    QWidget *m_body;
    QStackedLayout *m_states;
    QWidget *m_spinner;
    DesktopText *m_error;
    QTextBrowser *m_document;
    State m_state = State::loading;
    QString m_errorText;
};

// The agreement dialog in the window's overlay layer, without a tag; a tap beside it closes it.
void showAgreementDialog(const QString &title, const QString &fileName);
// The terms of service ("服务条款", "tos.md") and the privacy policy ("隐私政策", "privacy.md").
void openTermsOfService();
void openPrivacyPolicy();

} // namespace talv
