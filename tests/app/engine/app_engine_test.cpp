// The application library's engine: one per process, the toolkit started with the program's
// arguments, plugin registrations kept in order, and the next-frame callback run once after a
// frame that follows its registration. Its own program: the engine makes the process's
// application object itself.
#include "app/app_engine.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using talv::AppEngine;

namespace {

TEST(AppEngine, OneEnginePerProcessRunsTheNextFrameCallbackOnceAfterAFrame)
{
    std::unique_ptr<AppEngine> engine = AppEngine::create({"--flag", "\xc3\xbc"});
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(QCoreApplication::arguments(),
              (QStringList{QStringLiteral("TALVERO"), QStringLiteral("--flag"),
                           QStringLiteral("\u00fc")}));
    // Its windows name the launcher entry, whose icon docks and menus show for them.
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("talvero"));
    // The process has its engine.
    EXPECT_EQ(AppEngine::create({}), nullptr);
    EXPECT_EQ(engine->window(), nullptr);

    engine->registerPlugin("app_links");
    engine->registerPlugin("tray");
    EXPECT_EQ(engine->registeredPlugins(), (std::vector<std::string>{"app_links", "tray"}));

    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    // The window has drawn its first frame already: only a redraw brings the callback.
    int calls = 0;
    engine->setNextFrameCallback([&calls] { ++calls; });
    // Time for a frame: none is asked for (a check that nothing happens).
    QTest::qWait(50);
    EXPECT_EQ(calls, 0);
    engine->redraw();
    EXPECT_TRUE(QTest::qWaitFor([&calls] { return calls == 1; }, 5000));

    // Once only.
    window.repaint();
    engine->redraw();
    // Time for a frame: the callback does not run again.
    QTest::qWait(50);
    EXPECT_EQ(calls, 1);
}

} // namespace
