#pragma once

#include <QWidget>

namespace talv {

class AgreementPanel;
class PhoneBackIcon;
class StyledText;

// A phone page showing one of the agreement documents: the privacy policy (object name
// "PhonePrivacyPage", title 隐私政策) or the terms of service ("PhoneTermsPage", 服务条款). A
// header with the back icon and the title over the top picture, then the document on a white panel
// down to the bottom, scrolled by touch. The back icon is its only control.
class PhoneDocumentPage final : public QWidget
{
    Q_OBJECT
public:
    enum class Document { privacy, terms };

    explicit PhoneDocumentPage(Document document, QWidget *parent = nullptr);

    [[nodiscard]] AgreementPanel *panel() const { return m_panel; }
    [[nodiscard]] QString title() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units
    QWidget *m_sheet;
    PhoneBackIcon *m_back;
    StyledText *m_title;
    AgreementPanel *m_panel;
};

} // namespace talv
