#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <functional>

namespace talv {

class AppStartup;

// Drives a running client from a script, for the end-to-end tests and the start-up bench only:
// it is part of the test build of the program alone (never of the program a user runs) and acts
// only when the environment names a script (TALV_TEST_DRIVER). It calls the same operations as the
// screens would, one command after the other, and writes what it sees, one JSON object a line, to
// TALV_TEST_REPORT.
//
// Script: a JSON array of commands, each an object with one of
//   {"wait": "<condition>", "timeout_ms": n}   conditions: "firstFrame", "initialised" (the core
//       initialised and the profile's groups read), "connected" (run time set), "traffic"
//       (traffic samples present), "stopped" (no run time), "plan" (a plan is known), "dialog"
//       (a confirm dialog is open), "profile" (a current profile is set), "profiles:<n>" (n
//       profiles are kept), "widget:<name>" (a widget of that object name is on screen),
//       "property:<name>.<property>=<text>", "node:<name>" (the node catalogue's selected node),
//       "item:<view>/<item>=<text>" (the view's item of that text shows <text> beside it, e.g. a
//       node card's latency), "focus:<name>" (that widget holds the keyboard focus and shows it),
//       "text:<name>=<text>" (a text shown inside that widget reads <text>), "count:<view>=<n>"
//       (the view lists n items), "current:<view>=<text>" (the view's current item, where its focus
//       is, reads <text>), "toast:<text>" (the toast on screen); in a property or item condition
//       "~<pattern>" in place of "=<text>" matches a regular expression
//   {"do": "<operation>", ...}   operations: "grab" ("file"), "login" ("email", "password"),
//       "loadPlan", "importServiceProfile" (the account's subscription), "importProfile" ("url"),
//       "startConnection" (the desktop home page's connect; "expect": the status it ends in,
//       "connected" by default, or "wait"), "disconnect" (its disconnect),
//       "checkpoint" ("name": reports the state, then waits for the file <report>.<name>.go),
//       "click" ("widget": object name; "item": the text of a list item to click, or "rect": a
//       rectangle property of the widget whose centre to click; a widget on a page that scrolls
//       is scrolled into view first; the click is given to the window at that place, so what
//       covers the widget gets it), "type" ("widget", "text": one key event per character, or
//       "file": the text that file holds when the step runs), "showHome" (the home screen after
//       a sign-in), "camera" ("pictures": files the code scanners made from then on see as their
//       frames),
//       "key" ("key": Up, Down, Left, Right, Return, Enter, Select, Escape or Backspace;
//       "count": presses, 1 by default) a press and release given to the focused widget, one a
//       turn of the event loop; "press" ("key", "until": a condition, "max": 10 by default) the
//       key until the condition holds (fails when it does not after "max" presses); "type" with
//       no "widget" types into the focused widget,
//       "report" (the state), "answerDialog" ("confirm": true by default; reports the dialog's
//       title and text, then presses its confirm or cancel button), "exit" (the exit road)
// A failed wait writes {"event":"failed"} and exits with code 3.
class TestDriver final : public QObject
{
    Q_OBJECT
public:
    // The driver the environment asks for, or null when it asks for none.
    static TestDriver *fromEnvironment(AppStartup &startup);

    TestDriver(AppStartup &startup, QJsonArray script, const QString &reportFile);

    // Writes one event line (with "ms", the milliseconds since the epoch).
    void report(const QString &event, QJsonObject fields = {});

protected:
    // Reports the window's first show as it happens (it can come before the screens exist).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start();
    void runNext();
    void waitFor(const QString &condition, int timeoutMs);
    [[nodiscard]] bool holds(const QString &condition) const;
    // Runs the command; `next` continues the script (not called when the command failed).
    void perform(const QJsonObject &command, const std::function<void()> &next);
    [[nodiscard]] QJsonObject state() const;
    // A user's click: once nothing covers the widget's place (an overlay that takes presses, a
    // dialog), a press and release there in its window, where what lies on top receives them;
    // fails when the place stays covered for the command's "timeout_ms" (20 s by default).
    // Key presses to the focused widget, as a keyboard or a remote gives them.
    void pressKeys(const QJsonObject &command, const std::function<void()> &next);
    void clickWhenUncovered(const QString &name, const QJsonObject &command,
                            const std::function<void()> &next);
    void fail(const QString &why);

    AppStartup &m_startup;
    QJsonArray m_script;
    qsizetype m_next = 0;
    QFile m_report;
    bool m_firstFrame = false;
    bool m_windowShown = false;
    QPointer<QObject> m_watchedController;
};

} // namespace talv
