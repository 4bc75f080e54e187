#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QTextBrowser;

namespace talv {

// The cancel/confirm question: a title, a scrolling box for the content (300 × at most 200
// logical pixels, selectable text that is never cut off), and the buttons Cancel and Confirm of
// the current locale. Shown over the window with everything behind it blurred; a press beside it
// dismisses it.
class ConfirmDialog final : public QWidget
{
    Q_OBJECT
public:
    using Answer = std::function<void(std::optional<bool> confirmed)>;

    // `contentHtml` is rich text (e.g. an underlined link). The answer is true for Confirm, false
    // for Cancel and none when the dialog was dismissed. False when there is no window to show it
    // in (the answer is then never called).
    static bool show(const QString &title, const QString &contentHtml, Answer answer);

    ConfirmDialog(const QString &title, const QString &contentHtml, QWidget *parent = nullptr);

    [[nodiscard]] QTextBrowser *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTextBrowser *m_content = nullptr;
};

// The confirm dialog as the application's operations ask for it.
inline bool showConfirmDialog(const QString &title, const QString &contentHtml,
                              ConfirmDialog::Answer answer)
{
    return ConfirmDialog::show(title, contentHtml, std::move(answer));
}

} // namespace talv
