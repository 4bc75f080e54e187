#pragma once

#include "records/enums.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QTimer;

namespace talv {

class CountdownTrigger;

// "发送验证码" beside the e-mail code field of the register pages. A click always runs the
// page's action; the 60-second countdown starts only when the page notifies the trigger, and a
// notification while it runs changes nothing. The label then reads "<n>s后可重发" and, once the
// seconds have run out, "重新发送".
class VerifyCodeButton final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int countdownSeconds = 60;

    VerifyCodeButton(VerifyUIStyle style, CountdownTrigger *trigger, std::function<void()> onTap,
                     QWidget *parent = nullptr);

    [[nodiscard]] VerifyCodeStatus status() const { return m_status; }
    [[nodiscard]] int secondsLeft() const { return m_seconds; }
    [[nodiscard]] QString label() const;
    [[nodiscard]] bool counting() const;

    QSize sizeHint() const override;

signals:
    // The label changed (a countdown step, its start or its end).
    void labelChanged(const QString &label);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void startCountdown();
    void tick();

    VerifyUIStyle m_style;
    std::function<void()> m_onTap;
    QTimer *m_timer;
    VerifyCodeStatus m_status = VerifyCodeStatus::normal;
    int m_seconds = countdownSeconds;
};

} // namespace talv
