#pragma once

#include <QObject>
#include <QString>

namespace talv {

class UpdateChecker;

// The form of update dialog an update check asks for.
enum class UpdateDialogForm { phone, tv, desktop };

// The state of a self-update that the update dialogs observe, and the requests an update check
// makes of the screens: the screens' overlay layer listens and opens or closes the dialog. The
// main page of each form registers it when it opens (a present instance stays).
class UpdateController final : public QObject
{
    Q_OBJECT
public:
    // The tag of the update dialog in the overlay layer.
    static QString dialogTag() { return QStringLiteral("update_dialog"); }

    explicit UpdateController(QObject *parent = nullptr);

    // Download progress: received bytes / total bytes (negative while the total is unknown).
    [[nodiscard]] double progress() const { return m_progress; }
    // A download is running: the dialogs show the progress bar instead of their buttons.
    [[nodiscard]] bool updating() const { return m_updating; }
    // Both notify.
    void setProgress(double progress);
    void setUpdating(bool updating);

    // Asks the screens for the update dialog of `form`. The dialog acts through `checker`
    // ("立即升级" calls `UpdateChecker::startDownload`) and tells it when it closes
    // (`UpdateChecker::release`).
    void requestDialog(UpdateChecker *checker, UpdateDialogForm form, bool force,
                       const QString &url, const QString &version);
    // Asks the screens to close the dialog tagged `tag`, or the top-most dialog.
    void requestClose(const QString &tag) { emit closeRequested(tag); }
    void requestCloseTop() { emit closeTopRequested(); }

signals:
    void changed();
    void dialogRequested(talv::UpdateChecker *checker, talv::UpdateDialogForm form, bool force,
                         const QString &url, const QString &version);
    void closeRequested(const QString &tag);
    void closeTopRequested();

private:
    double m_progress = 0.0;
    bool m_updating = false;
};

} // namespace talv
