#include "ui_kit/placeholder_screen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace talv {

PlaceholderScreen::PlaceholderScreen(const QString &name, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    setWindowTitle(name);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(name, this);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(20);
    label->setFont(font);
    layout->addWidget(label);
}

} // namespace talv
