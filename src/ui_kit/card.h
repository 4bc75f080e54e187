#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace talv {

// A rounded panel that screens put their content on; its radius and border width
// in design units. By default the translucent dark card of the desktop login pages. With
// `fillEnd` the fill is a left-to-right gradient from `fill` to `fillEnd`.
class Card final : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        QColor fill{0x14, 0x18, 0x22, 0xCC};
        std::optional<QColor> fillEnd{};
        double radius = 16;
        std::optional<QColor> border{};
        double borderWidth = 1;
    };

    explicit Card(const Look &look, QWidget *parent = nullptr);
    explicit Card(QWidget *parent = nullptr) : Card(Look{}, parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
    // A press on the card stays on it (a dialog around it does not take it for a press beside).
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Look m_look;
};

} // namespace talv
