#pragma once

#include <QImage>
#include <QWidget>

namespace talv {

// The full-window background of the desktop login window: the picture "pc_bg.png" of the image
// cache stretched over the whole widget (looked up once, when the background is made). Without
// the picture a plain dark fill.
class DesktopBackground final : public QWidget
{
    Q_OBJECT
public:
    // The picture drawn, of the image cache.
    static constexpr const char *pictureName = "pc_bg.png";

    explicit DesktopBackground(QWidget *parent = nullptr);

    [[nodiscard]] bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};

} // namespace talv
