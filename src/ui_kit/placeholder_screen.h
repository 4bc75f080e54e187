#pragma once

#include <QWidget>

namespace talv {

// A screen whose content is still to come: a plain page that shows its own name, which is also
// its window title and object name.
class PlaceholderScreen : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderScreen(const QString &name, QWidget *parent = nullptr);
};

} // namespace talv
