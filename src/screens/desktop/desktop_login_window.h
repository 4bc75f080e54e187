#pragma once

#include <QWidget>

class QVariantAnimation;

namespace talv {

class DesktopBackground;
class DesktopLoginForm;
class DesktopRegisterPage;
class StyledText;
class ImageView;

// The desktop screen shown while nobody is signed in: the background, a title bar with the
// minimise and close images, the page area (0: the login form, 1: the register page, changed
// only by showLoginPage / showRegisterPage, with a slide) and the application version below.
class DesktopLoginWindow final : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopLoginWindow(QWidget *parent = nullptr);

    [[nodiscard]] int pageIndex() const { return m_pageIndex; }
    [[nodiscard]] const QString &versionText() const { return m_versionText; }
    [[nodiscard]] DesktopLoginForm *loginForm() const { return m_loginForm; }
    [[nodiscard]] DesktopRegisterPage *registerPage() const { return m_registerPage; }
    // The note that a connection runs (shown while one does).
    [[nodiscard]] StyledText *connectionNote() const { return m_connection; }

    void showLoginPage();
    void showRegisterPage();
    // Reads the version of this build ("v" and the version; nothing when there is none).
    void loadVersion();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Sizes; // design units
    void animateTo(int index);
    void layOut();
    void placePages(double progress);

    DesktopBackground *m_background;
    QWidget *m_titleBar;
    ImageView *m_minimise;
    ImageView *m_close;
    QWidget *m_pageArea;
    DesktopLoginForm *m_loginForm;
    DesktopRegisterPage *m_registerPage;
    StyledText *m_version;
    StyledText *m_connection;
    QVariantAnimation *m_slide;
    int m_pageIndex = 0;
    int m_fromIndex = 0;
    QString m_versionText;
};

} // namespace talv
