#pragma once

#include "screens/phone/phone_scroll_page.h"

#include <QList>
#include <QPointer>

namespace talv {

class ImageView;
class PhoneSwitch;
class PhoneYellowButton;
class StyledText;
class UserController;

// The third tab of the phone's main page (工具): who is signed in, with 退出登录 while signed in,
// and a card of rows: the persistent notification switch, 服务条款, 隐私政策, 检查更新 with the
// installed version, and 官方网站. It follows every change of the user controller.
class PhoneToolsTab final : public PhoneScrollPage
{
    Q_OBJECT
public:
    enum Row { notification, terms, privacy, update, website };

    explicit PhoneToolsTab(QWidget *parent = nullptr);

    [[nodiscard]] QWidget *row(Row row) const { return m_rows.at(row); }
    [[nodiscard]] QWidget *logoutButton() const;
    [[nodiscard]] PhoneSwitch *notificationSwitch() const { return m_switch; }
    [[nodiscard]] QString nameText() const;
    [[nodiscard]] QString secondText() const;
    [[nodiscard]] QString versionText() const;

    // Back to the login page at once, then the account ended and the node lists emptied.
    static void logout();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units
    QWidget *makeRow(Row row, QWidget *card);
    void showUser();
    void layOut();

    QPointer<UserController> m_user;
    QWidget *m_content;
    StyledText *m_title;
    StyledText *m_logout;
    ImageView *m_avatar;
    StyledText *m_name;
    StyledText *m_second;
    PhoneYellowButton *m_loginPill;
    ImageView *m_halfLogo;
    QWidget *m_card;
    QList<QWidget *> m_rows;
    QList<QWidget *> m_separators;
    PhoneSwitch *m_switch = nullptr;
    StyledText *m_version = nullptr;
};

} // namespace talv
