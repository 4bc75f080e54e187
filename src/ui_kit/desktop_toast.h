#pragma once

#include <QString>
#include <QWidget>

#include <chrono>

class QVariantAnimation;

namespace talv {

// The desktop's status square: a dark 96 × 96 box in the middle of the window with an icon and a
// short line ("刷新中", "已刷新", "刷新失败"). Status 0 is loading (the icon turns), 1 success,
// 2 failure; any other status shows the line without an icon.
class DesktopToast final : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *tag = "custom_dialog";

    DesktopToast(int status, const QString &message, QWidget *parent = nullptr);

    // Shows a desktop toast in the window's overlay layer for `displayTime`; one shown while
    // another is up takes its place in the same box.
    static void show(int status, const QString &message, std::chrono::milliseconds displayTime);

    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] bool turning() const;
    [[nodiscard]] static QString iconName(int status);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_status;
    QString m_message;
    QVariantAnimation *m_turn = nullptr;
    double m_angle = 0;
};

} // namespace talv
