#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace talv {

// Makes any widget tappable: a left press and release inside it runs the step. The widget shows
// the pointing hand; the filter lives as long as the widget.
class TapFilter final : public QObject
{
    Q_OBJECT
public:
    static void attach(QWidget *target, std::function<void()> onTap);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TapFilter(QWidget *target, std::function<void()> onTap);

    QWidget *m_target;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

} // namespace talv
