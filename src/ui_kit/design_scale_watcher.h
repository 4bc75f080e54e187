#pragma once

#include <QObject>

class QWidget;

namespace talv {

// Lays a window out again when its width, and with it the design scale, changes: every widget
// inside is asked for its size again and repainted, and `scaleChanged` tells screens that keep
// sizes of their own.
class DesignScaleWatcher final : public QObject
{
    Q_OBJECT
public:
    explicit DesignScaleWatcher(QWidget *window);

signals:
    void scaleChanged(double factor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    int m_lastWidth = -1;
};

} // namespace talv
