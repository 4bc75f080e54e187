#pragma once

#include <QWidget>

class QPropertyAnimation;

namespace talv {

class AgreementPanel;
class TvPageBackground;

// A television page showing one of the agreement documents on a dark panel over the page frame:
// the privacy policy (object name "TvPrivacyPage") or the terms of service ("TvTermsPage"). The
// page holds the focus itself; Up and Down scroll the document by `scrollStep` logical pixels,
// back (Escape or Backspace) closes the page. It has no control of its own.
class TvDocumentPage final : public QWidget
{
    Q_OBJECT
public:
    enum class Document { privacy, terms };
    static constexpr int scrollStep = 100;

    explicit TvDocumentPage(Document document, QWidget *parent = nullptr);

    [[nodiscard]] AgreementPanel *panel() const { return m_panel; }

signals:
    // Back was pressed; the page closes (and is deleted) right after.
    void backRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scrollBy(int pixels);
    void goBack();

    TvPageBackground *m_frame;
    AgreementPanel *m_panel;
    QPropertyAnimation *m_scroll = nullptr;
};

} // namespace talv
