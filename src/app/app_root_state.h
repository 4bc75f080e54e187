#pragma once

#include "shell/link_manager.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace talv {

class AppController;
class AppRoot;
class LinkManager;

// The work of the root around its life: the controllers registered when it is made, the
// controller start-up after its first frame, and the exit when it is disposed.
class AppRootState final : public QObject
{
    Q_OBJECT
public:
    explicit AppRootState(AppRoot &root);
    ~AppRootState() override;

    // Registers the login and region-tab controllers, makes the application controller and asks
    // for onFirstFrame() after the next frame.
    void initControllers();
    // Once, after the first frame: a fresh application controller, its start-up, the app-link
    // listening and the node controller. A second call does nothing.
    void onFirstFrame();
    // Stops the link listening, closes the core channel, runs the save step and the exit.
    void dispose();

    // The app links the controller listens to after its start-up (none: no links).
    void setLinkManager(LinkManager *links) { m_links = links; }

    [[nodiscard]] bool firstFrameRan() const { return m_firstFrameRan; }

signals:
    // The first frame is drawn (the controller's start-up begins).
    void firstFrameDone();
    // The application controller's start-up has ended.
    void controllerStarted(bool ok);

private:
    AppRoot &m_root;
    QPointer<LinkManager> m_links;
    bool m_firstFrameRan = false;
    bool m_disposed = false;
};

} // namespace talv
