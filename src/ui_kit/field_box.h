#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLineEdit;

namespace talv {

class ImageView;

// A one-line input: a rounded box (design units) holding an icon, a borderless text field and,
// optionally, a widget after the field. With `clearable` a clear image shows while the field has
// the focus; with `focusBorder` the box has a border of the look's focus colour while its field
// has the focus. A hidden text shows one `maskCharacter` per character.
class FieldBox final : public QWidget
{
    Q_OBJECT
public:
    // The inside of the box (design units) and its colours, per form.
    struct Look
    {
        double padding = 0; // left and right
        double iconWidth = 0;
        double gap = 0; // between the icon, the field and what follows
        double clearWidth = 0;
        double radius = 0;
        double border = 0;
        double textSize = 0;
        QColor fill{};
        QColor focusBorder{};
        QColor hint{};
        QColor text{Qt::white};

        // The desktop's login pages.
        [[nodiscard]] static Look desktop();
        // The television's login page: a larger box, no border.
        [[nodiscard]] static Look tv();
        // The phone's login and register pages: a tall light box on the white page, dark text.
        [[nodiscard]] static Look phone();
    };

    struct Options
    {
        // A desktop picture by file name, or an asset by path ("images/tv/...").
        QString icon{};
        QString hint{};
        QSizeF box{334, 48};
        // The field's width; none: what the row leaves.
        std::optional<double> fieldWidth{};
        bool hidden = false;
        QChar maskCharacter = QLatin1Char('*');
        bool clearable = false;
        bool focusBorder = false;
        Look look = Look::desktop();
    };

    explicit FieldBox(const Options &options, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *field() const { return m_field; }
    // The clear image (null without `clearable`).
    [[nodiscard]] ImageView *clearImage() const { return m_clear; }
    [[nodiscard]] bool fieldFocused() const { return m_focused; }
    // Puts a widget after the field (the e-mail code button).
    void addTrailing(QWidget *widget);
    // A border the screen sets itself (the look's border width), drawn whatever has the focus;
    // none: only the focus border of `focusBorder`.
    void setBorder(std::optional<QColor> colour);
    [[nodiscard]] std::optional<QColor> border() const { return m_border; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void focusChanged(bool focused);
    void clearTapped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applySizes();

    Options m_options;
    QHBoxLayout *m_row;
    ImageView *m_icon;
    QLineEdit *m_field;
    ImageView *m_clear = nullptr;
    bool m_focused = false;
    std::optional<QColor> m_border;
};

} // namespace talv
