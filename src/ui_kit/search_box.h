#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QLineEdit;
class QVariantAnimation;

namespace talv {

// The collapsible node search of a proxy page: a small 搜索 pill that widens on a tap
// and then shows a focused text field and a clear mark. Each typed change goes to the keyword
// action; the clear mark empties the field and calls the clear action. The box folds back when
// the field has lost the focus for a moment; the text stays for the next time.
class SearchBox final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QRect clearRect READ clearRect)
    Q_PROPERTY(bool expanded READ expanded)
public:
    // Sizes (design units) and the fill of the box, per form.
    struct Look
    {
        double collapsed = 0; // width
        double expanded = 0;  // width
        double height = 0;
        double insetLeft = 0;
        double insetRight = 0;
        double icon = 0;
        double iconGap = 0;
        double text = 0;
        double fieldWidth = 0;
        double fieldHeight = 0;
        double clear = 0;
        QColor fill{};

        // The desktop's proxy page.
        [[nodiscard]] static Look desktop();
    };

    SearchBox(const Look &look, std::function<void(const QString &)> onKeyword,
              std::function<void()> onClear, QWidget *parent = nullptr);

    void expand();
    void onClear();
    [[nodiscard]] bool expanded() const { return m_expanded; }
    [[nodiscard]] bool fieldVisible() const { return m_fieldVisible; }
    // The box's width in design units (the look's collapsed or expanded; between while it
    // animates).
    [[nodiscard]] double designWidth() const { return m_width; }
    [[nodiscard]] QLineEdit *field() const { return m_field; }
    // The clear mark in the box's coordinates (empty while the field is hidden).
    [[nodiscard]] QRect clearRect() const;

    QSize sizeHint() const override;

signals:
    // The box's width changed (while it animates): the page places its toolbar again.
    void widthChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void onFocusChange();
    void animateTo(double width);
    void layOut();

    Look m_look;
    std::function<void(const QString &)> m_onKeyword;
    std::function<void()> m_onClear;
    QLineEdit *m_field;
    QVariantAnimation *m_resize;
    double m_width;
    bool m_expanded = false;
    bool m_fieldVisible = false;
};

} // namespace talv
