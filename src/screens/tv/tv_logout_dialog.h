#pragma once

#include <QWidget>

namespace talv {

class FocusButton;

// "是否确认退出登录？" with 取消 and 确认退出, shown under the tag "logout_dialog". 取消, the back
// key (Escape or Backspace) and a tap beside it close it; 确认退出 (it takes the focus by itself)
// closes it and signs out: the login screen first after the select key, last after a tap.
class TvLogoutDialog final : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *tag = "logout_dialog";

    // Shows a new dialog over the current window's overlay layer; null without one.
    static TvLogoutDialog *open();
    static void close();

    [[nodiscard]] FocusButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] FocusButton *confirmButton() const { return m_confirm; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    explicit TvLogoutDialog(QWidget *parent = nullptr);
    static void confirm(bool bySelectKey);

    FocusButton *m_cancel;
    FocusButton *m_confirm;
};

} // namespace talv
