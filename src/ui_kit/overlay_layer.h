#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QRegion>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace talv {

// How a dialog of the overlay layer behaves.
struct OverlayDialogOptions
{
    // Name under which the dialog can be found and closed; empty for none.
    QString tag{};
    // A press on the dimmed area around the dialog closes it (with no result).
    bool outsideTapCloses = true;
    // A dialog shown under a tag that is open already takes the open one's place.
    bool singlePerTag = false;
    // The dialog closes itself after this time; none: it stays until closed.
    std::optional<std::chrono::milliseconds> displayTime{};
    // Everything behind the dialog is blurred (the confirm dialog).
    bool blurBackground = false;
};

// The overlay layer of one window: queued toasts, one loading overlay and dialogs (optionally
// tagged), drawn as children of the window above its screens, so a grab of the window shows them.
// Nothing here waits in a nested event loop: a dialog's result arrives through its callback.
class OverlayLayer final : public QObject
{
    Q_OBJECT
public:
    // A dialog's result: an invalid QVariant when it was closed without one (a press beside it,
    // closing by tag, its display time, or another dialog taking its place).
    using Closed = std::function<void(const QVariant &result)>;

    explicit OverlayLayer(QWidget *host);
    ~OverlayLayer() override;

    // The layer of the application's window; null before the window exists.
    [[nodiscard]] static OverlayLayer *current();
    [[nodiscard]] QWidget *host() const { return m_host; }

    // Toasts: each stays `Timings::toastDuration`; one asked for while another is shown waits for
    // the earlier ones (queued, never dropped).
    void showToast(const QString &text);
    [[nodiscard]] QString currentToast() const;
    [[nodiscard]] qsizetype queuedToasts() const { return m_toasts.size(); }

    // The loading overlay: one at a time; showing it again while it is up changes its text and
    // its time. It closes after `displayTime` when one is given.
    void showLoading(const QString &text,
                     std::optional<std::chrono::milliseconds> displayTime = std::nullopt);
    void closeLoading();
    [[nodiscard]] std::optional<QString> loadingText() const;

    // Shows `content` centred over a dimmed (or blurred) background; the layer owns it.
    void showDialog(QWidget *content, const OverlayDialogOptions &options, Closed closed = {});
    // Closes the dialog that holds `content` (or any widget inside it) with `result`.
    static void closeDialogOf(QWidget *content, const QVariant &result = {});
    // Closes every open dialog under `tag`; a tag that is not open: nothing happens.
    void closeByTag(const QString &tag);
    // The loading overlay when one is shown, else the most recent dialog.
    void close();
    [[nodiscard]] bool isOpen(const QString &tag) const;
    [[nodiscard]] int openDialogs() const { return int(m_dialogs.size()); }
    // The content widget of the most recent dialog under `tag` (empty: any), or null.
    [[nodiscard]] QWidget *dialogContent(const QString &tag = {}) const;

    // The window's own controls (the region `region` gives, in the host's coordinates) stay
    // uncovered by the backdrops of dialogs, so they can be pressed while a dialog is open. The
    // entry goes with `owner`.
    void keepUncovered(QObject *owner, std::function<QRegion()> region);
    // Reads the uncovered regions again (an owner moved or changed its size).
    void refreshUncovered();

signals:
    // Something was shown or closed (tests, screenshots).
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Dialog
    {
        QPointer<QWidget> barrier; // full-window backdrop holding the content
        QPointer<QWidget> content;
        OverlayDialogOptions options;
        Closed closed;
        QTimer *timer = nullptr;
        // Where the focus was when the dialog opened; it goes back there when the dialog closes.
        QPointer<QWidget> focusBefore;
    };

    void showNextToast();
    void finishDialog(qsizetype index, const QVariant &result);
    void placeDialogContent(Dialog &dialog, QWidget *content);
    void restartTimer(Dialog &dialog);
    void layOut();
    void raiseAll();
    void applyUncovered(QWidget *barrier) const;

    QPointer<QWidget> m_host;
    QQueue<QString> m_toasts;
    QPointer<QWidget> m_toastView;
    QTimer *m_toastTimer = nullptr;
    QPointer<QWidget> m_loading;
    QTimer *m_loadingTimer = nullptr;
    QList<Dialog> m_dialogs;
    QList<std::pair<QPointer<QObject>, std::function<QRegion()>>> m_uncovered;
};

} // namespace talv
