#pragma once

#include "screens/tv/tv_document_page.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace talv {

class FocusButton;
class StyledText;
class UserController;

// The third tab of the television main page: who is signed in with 退出登录 (after the logout
// dialog), and the rows 服务条款 and 隐私政策 (which ask for their document page), 检查更新 (the
// installed version) and 官方网站. It follows the user controller's every change.
class TvSettingsTab final : public QWidget
{
    Q_OBJECT
public:
    explicit TvSettingsTab(QWidget *parent = nullptr);
    ~TvSettingsTab() override;

    [[nodiscard]] FocusButton *logoutButton() const { return m_logout; }
    // 0 服务条款, 1 隐私政策, 2 检查更新, 3 官方网站.
    [[nodiscard]] FocusButton *row(int index) const { return m_rows.at(index); }
    [[nodiscard]] QString nameText() const;
    [[nodiscard]] QString secondText() const;
    [[nodiscard]] QString versionText() const;

signals:
    // 服务条款 or 隐私政策 was run: the page that holds the tab shows that document over itself.
    void documentWanted(TvDocumentPage::Document document);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units
    void showUser();
    void layOut();

    QPointer<UserController> m_user;
    QWidget *m_card;
    StyledText *m_name;
    StyledText *m_second;
    FocusButton *m_logout;
    QList<FocusButton *> m_rows;
    StyledText *m_version;
};

} // namespace talv
