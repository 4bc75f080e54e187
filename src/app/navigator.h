#pragma once

#include <QStackedWidget>

namespace talv {

// The application's stack of screens: the top one is shown, the ones below stay for going back.
class Navigator final : public QStackedWidget
{
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);

    // Puts `screen` on top and shows it, holding the focus itself unless one of its controls took
    // it already; the navigator owns it.
    void push(QWidget *screen);
    // Replaces every screen by `screen`.
    void replaceAll(QWidget *screen);
    // Removes the top screen (never the last one); false when there was nothing to remove.
    bool pop();
    // The screen on top, or null.
    [[nodiscard]] QWidget *top() const;

signals:
    // The screen on top changed (its window title names it).
    void topChanged(QWidget *screen);
};

} // namespace talv
