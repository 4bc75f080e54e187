#pragma once

#include <QObject>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace talv {

class AppStartup;
class AppWindow;

// The engine behind the library's seam: the toolkit's application object with the program's
// arguments, and, once a view is asked for, the application's start-up and its window. There is
// at most one per process.
class AppEngine final : public QObject
{
    Q_OBJECT
public:
    // The name of the program's launcher entry (talvero.desktop, written by
    // scripts/desktop-entry.sh), which its windows name so that docks and menus show them as
    // that entry with its icon.
    static constexpr const char *desktopFileName = "talvero";

    // The engine for these arguments (UTF-8, without the program name), or null when the process
    // already has one.
    static std::unique_ptr<AppEngine> create(std::vector<std::string> arguments);
    ~AppEngine() override;

    // Starts the application: its start-up runs once the message loop runs.
    void startApplication();
    // The application's top-level window, once start-up has made it.
    [[nodiscard]] AppWindow *window() const;

    // Runs the message loop until the application ends; its exit code.
    int run();

    void registerPlugin(const std::string &name);
    [[nodiscard]] const std::vector<std::string> &registeredPlugins() const { return m_plugins; }

    // `callback` runs once, from the message loop, after the next frame of a window is drawn.
    void setNextFrameCallback(std::function<void()> callback);
    void redraw();
    void reloadSystemFonts();

signals:
    // The application's start-up is made and runs once the message loop runs: a listener that
    // wants to see it from its first step connects here.
    void applicationStarting(talv::AppStartup &startup);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit AppEngine(std::vector<std::string> arguments);

    // The ciphers of the pictures are made ready on a worker while the toolkit starts.
    std::future<void> m_ciphersReady;
    std::vector<std::string> m_arguments;
    std::vector<char *> m_argv;
    int m_argc = 0;
    std::unique_ptr<QApplication> m_application;
    // The system's fonts are listed on a worker while start-up goes on: the first screen
    // measures text, and the list takes milliseconds to make.
    std::future<void> m_fontsListed;
    std::unique_ptr<AppStartup> m_startup;
    std::vector<std::string> m_plugins;
    std::function<void()> m_nextFrame;
};

} // namespace talv
