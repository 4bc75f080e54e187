/*
 * Turns the optional properties of a style into a QFont and text colours, starting from what the
 * widget or painter already has. Both applyTo() overloads go through font(), which first registers
 * the family substitutions.
 */
#include "ui_kit/app_text_style.h"

#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace talv {

void AppTextStyle::installFontSubstitutions()
{
    // The static's initialiser runs once, so later calls cost nothing.
    static const bool installed = [] {
        const QStringList installedFamilies{QStringLiteral("Noto Sans CJK SC")};
        QFont::insertSubstitutions(QString::fromLatin1(family), installedFamilies);
        QFont::insertSubstitutions(QString::fromLatin1(documentFamily), installedFamilies);
        return true;
    }();
    (void)installed;
}

QFont AppTextStyle::font(const QFont &inherited) const
{
    installFontSubstitutions();
    QFont out = inherited;
    out.setFamilies({QString::fromLatin1(family)});
    // A size of zero or less counts as unset. 13.5 rounds to 14, and 0.3 is raised to 1 because
    // setPixelSize() needs a positive value.
    if (fontSize && *fontSize > 0)
        out.setPixelSize(qMax(1, qRound(*fontSize)));
    if (fontWeight)
        out.setWeight(QFont::Weight(qBound(1, *fontWeight, 1000)));
    if (decoration) {
        out.setUnderline(*decoration == Decoration::underline);
        out.setStrikeOut(*decoration == Decoration::lineThrough);
    }
    return out;
}

void AppTextStyle::applyTo(QWidget *widget) const
{
    widget->setFont(font(widget->font()));
    if (color) {
        QPalette palette = widget->palette();
        // Labels, text views and buttons read different palette roles, so all three are set.
        palette.setColor(QPalette::WindowText, *color);
        palette.setColor(QPalette::Text, *color);
        palette.setColor(QPalette::ButtonText, *color);
        widget->setPalette(palette);
    }
}

void AppTextStyle::applyTo(QPainter &painter) const
{
    painter.setFont(font(painter.font()));
    painter.setPen(colorOr(painter.pen().color()));
}

} // namespace talv
