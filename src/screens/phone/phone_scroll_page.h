#pragma once

#include <QColor>
#include <QScrollArea>

namespace talv {

// A phone page that scrolls vertically over a plain ground: the content fills the width and is at
// least as tall as the page; a content taller than the page (its minimum height) scrolls.
class PhoneScrollPage : public QScrollArea
{
    Q_OBJECT
public:
    PhoneScrollPage(const QColor &ground, QWidget *content, QWidget *parent = nullptr);
};

} // namespace talv
