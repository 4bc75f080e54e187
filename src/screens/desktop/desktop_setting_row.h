#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace talv {

class StyledText;

// One row of the tools page's card: an outlined rounded box with an icon, a title, optionally a
// dimmed value at the right, and the arrow. A tap anywhere on it runs `onTap`.
class DesktopSettingRow final : public QWidget
{
    Q_OBJECT
public:
    DesktopSettingRow(const QString &icon, const QString &title,
                      const std::optional<QString> &value, std::function<void()> onTap,
                      QWidget *parent = nullptr);

    [[nodiscard]] QString title() const;
    [[nodiscard]] std::optional<QString> value() const;
    void setValue(const QString &value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Sizes; // design units
    StyledText *m_title;
    StyledText *m_value = nullptr;
};

} // namespace talv
