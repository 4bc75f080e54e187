#pragma once

#include "ui_kit/app_palette.h"

#include <QColor>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>

class QLabel;

namespace talv {

class FocusButton;
class ProgressBar;
class UpdateChecker;
class UpdateController;

// Sizes (design units) and colours of one form's update dialog.
struct UpdateDialogLook
{
    QSizeF box;
    double radius = 0;
    double sidePadding = 0; // left and right inside the box
    double topPadding = 0;
    double bottomPadding = 0;
    double titleSize = 0;
    int titleWeight = 700;
    double lineGap = 0; // between the title and the version line
    double versionSize = 0;
    QSizeF button;
    double buttonText = 0;
    bool roundButtons = false; // fully rounded; else `buttonRadius`
    double buttonRadius = 0;
    double barHeight = 0;
    bool focusUpgrade = false; // "立即升级" is a focus button that takes the focus by itself

    QColor background{0x23, 0x2A, 0x38};
    QColor text{Qt::white};
    QColor secondaryText{0xFF, 0xFF, 0xFF, 0xB3};
    QColor laterFace{0x4B, 0x52, 0x61};
    QColor upgradeFace = AppPalette::accent;
    QColor upgradeText{0x18, 0x1F, 0x2B};

    // Phone and tablet, television, desktop.
    [[nodiscard]] static UpdateDialogLook phone();
    [[nodiscard]] static UpdateDialogLook tv();
    [[nodiscard]] static UpdateDialogLook desktop();
};

// The update offer: "发现新版本", the version line and the buttons "下次一定" (left; not when the
// update is forced) and "立即升级" (right); while a download runs, "正在更新" and a progress bar
// in place of "立即升级", with "下次一定" (which gives the download up) still beside it. It
// follows the update controller's two values and draws itself in
// design units of its window.
class UpdateDialog final : public QWidget
{
    Q_OBJECT
public:
    UpdateDialog(UpdateController &controller, const UpdateDialogLook &look, bool force,
                 const QString &version, std::function<void()> upgrade, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

    [[nodiscard]] QLabel *title() const { return m_title; }
    [[nodiscard]] QLabel *versionLine() const { return m_version; }
    // Null when the update is forced.
    [[nodiscard]] QWidget *laterButton() const { return m_later; }
    [[nodiscard]] QWidget *upgradeButton() const { return m_upgrade; }
    // The television's focus button around "立即升级"; null elsewhere.
    [[nodiscard]] FocusButton *upgradeFocus() const { return m_upgradeFocus; }
    [[nodiscard]] ProgressBar *progressBar() const { return m_bar; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void layOut();
    void upgradeNow();

    QPointer<UpdateController> m_controller;
    UpdateDialogLook m_look;
    std::function<void()> m_upgradeAction;
    QLabel *m_title;
    QLabel *m_version;
    QWidget *m_later = nullptr;
    QWidget *m_upgrade;
    FocusButton *m_upgradeFocus = nullptr;
    ProgressBar *m_bar;
};

// The update dialogs of the three forms, opened in the window's overlay layer under the tag
// "update_dialog"; a press beside them does not close them. Each works with the registered
// update controller; false (and nothing shown) when there is none or no window. "立即升级" sets
// the controller's `updating` and has `checker` download `url`; the checker hears when the
// dialog closes, and "下次一定" postpones it.
bool showUpdateDialog(UpdateChecker *checker, bool force, const QString &url,
                      const QString &version);
bool showTvUpdateDialog(UpdateChecker *checker, bool force, const QString &url,
                        const QString &version);
bool showDesktopUpdateDialog(UpdateChecker *checker, bool force, const QString &url,
                             const QString &version);

// Has the window's overlay layer answer `controller`'s requests: the dialog of the form asked
// for, closing by tag and closing the top-most dialog. Connecting the same controller again does
// nothing.
void showUpdateDialogsOf(UpdateController &controller);

} // namespace talv
