#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace talv {

class Card;
class DesktopRoundButton;
class DesktopSettingRow;
class StyledText;
class ImageView;
class UserController;

// The tools tab of the desktop main frame: who is signed in with the logout button (behind a
// confirmation dialog), and the card "关于 TALVERO" with the terms, the privacy policy, the update
// check with the current version and the service website.
class DesktopToolsPage final : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *logoutDialogTag = "logout_dialog";

    explicit DesktopToolsPage(QWidget *parent = nullptr);

    void showLogoutDialog();
    void closeLogoutDialog();
    void onConfirmLogout();
    void onCheckUpdate();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units
    void showUser();
    void layOut();

    QPointer<UserController> m_user;
    QImage m_headerBackground;
    QWidget *m_header;
    ImageView *m_avatar;
    StyledText *m_name;
    StyledText *m_email;
    DesktopRoundButton *m_logout;
    Card *m_card;
    StyledText *m_cardTitle;
    QList<DesktopSettingRow *> m_rows;
};

} // namespace talv
