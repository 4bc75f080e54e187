#pragma once

#include <QColor>
#include <QFont>

#include <optional>

class QPainter;
class QWidget;

namespace talv {

// The one text style of every screen: the application's font family plus whatever of colour,
// size, weight and decoration the caller sets. Everything left unset comes from the surrounding
// style (the widget's or painter's font and text colour). Sizes are logical pixels, used as
// given: a caller that means 14 design units passes DesignScale(14).
struct AppTextStyle
{
    enum class Decoration { none, underline, lineThrough };

    // The family every screen names; it resolves to a font installed on the system.
    static constexpr const char *family = "SourceHanSansCN";
    // The family of the agreement documents.
    static constexpr const char *documentFamily = "MiSans";

    std::optional<QColor> color;
    std::optional<double> fontSize;
    std::optional<int> fontWeight; // 100..900, 400 regular, 700 bold
    std::optional<Decoration> decoration;

    // `inherited` with the family and every property set here.
    [[nodiscard]] QFont font(const QFont &inherited) const;
    [[nodiscard]] QColor colorOr(const QColor &inherited) const
    {
        return color.value_or(inherited);
    }
    // Sets the font and, when one is set, the text colour of a widget.
    void applyTo(QWidget *widget) const;
    // Sets the font and the pen colour of a painter.
    void applyTo(QPainter &painter) const;

    // Maps the design's family names to the installed fonts (Noto Sans CJK SC). Done on first use
    // of a style; harmless to call again.
    static void installFontSubstitutions();
};

// The text style with the given properties, e.g. appTextStyle({.color = Qt::white,
// .fontSize = s(14), .fontWeight = 500}).
[[nodiscard]] inline AppTextStyle appTextStyle(const AppTextStyle &properties = {})
{
    return properties;
}

} // namespace talv
