#pragma once

#include <QWidget>

namespace talv {

class StyledText;

// The header row of a phone page: the back icon at the left (24 wide in a touch area of 40),
// the title in the middle, an empty space as wide as the icon at the right. A tap on the icon
// emits `backPressed`. Sizes in design units.
class PhoneTitleBar final : public QWidget
{
    Q_OBJECT
public:
    static constexpr double barHeight = 88;
    static constexpr double sideMargin = 32;
    static constexpr double iconWidth = 24;
    static constexpr double touchSide = 40;
    static constexpr double titleSize = 34;

    explicit PhoneTitleBar(const QString &title, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *backButton() const { return m_back; }
    QSize sizeHint() const override;

signals:
    void backPressed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_back;
    StyledText *m_title;
};

} // namespace talv
