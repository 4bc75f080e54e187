#pragma once

#include <QPixmap>
#include <QWidget>

namespace talv {

// The frame of every television page: a box of the whole television design size (1280 × 720
// design units at the window's width factor, so on a screen that is not 16:9 the box keeps its
// proportions) whose background is the television background picture, drawn at its own size and
// centred, and the page's content on top, filling the box.
class TvPageBackground final : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *pictureName = "images/tv/tv_background.png";

    explicit TvPageBackground(QWidget *child, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *child() const { return m_child; }
    // The box in this widget's coordinates.
    [[nodiscard]] QRect box() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child;
    QPixmap m_picture; // drawn at the size it was last drawn
};

} // namespace talv
