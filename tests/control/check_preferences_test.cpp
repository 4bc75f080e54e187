// The preferences check of the controller's start-up: with unreadable preferences the user is
// asked whether to delete the file, and the process ends whatever the answer (after the exit
// steps against the stand-in core). The exit runs once per process, so this program has one
// unreadable case.

#include "base/app_path.h"
#include "base/timings.h"
#include "control/app_controller.h"
#include "control/desktop_shell.h"
#include "control/global_state.h"
#include "control/ui_services.h"
#include "core_bridge/core_interface.h"
#include "core_bridge/core_service.h"
#include "records/app_state.h"
#include "records/clash_config.h"
#include "records/config.h"
#include "records/live_state.h"
#include "support/controller_stack.h"
#include "support/test_services.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace talv;

namespace {

class AnsweringUi final : public UiServices
{
public:
    void showConfirmDialog(const QString &title, const QString &text,
                           std::function<void(std::optional<bool>)> answer) override
    {
        dialogs << title + QLatin1Char('|') + text;
        answer(true);
    }
    bool openUrl(const QUrl &) override { return true; }
    QString message(const QString &english, const QString &) const override { return english; }
    QStringList dialogs;
};

class ExitRecordingShell final : public DesktopShell
{
public:
    void show() override {}
    void hideToTray() override {}
    void updateTrayMenu(LiveState &, AppState &, bool) override {}
    void exit() override { ++exits; }
    int exits = 0;
};

class CheckPreferencesTest : public testing::Test, protected talv::test::ControllerStack
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        services = std::make_unique<test::FreshServices>(dir.path());
        timings() = Timings::scaled(0.05);
        UiServices::install(ui);
        DesktopShell::install(shell);
        buildController();
    }
    void TearDown() override
    {
        dropController();
        DesktopShell::install(nullptr);
        services.reset();
        timings() = Timings();
    }

    QTemporaryDir dir;
    std::unique_ptr<test::FreshServices> services;
    std::shared_ptr<AnsweringUi> ui = std::make_shared<AnsweringUi>();
    std::shared_ptr<ExitRecordingShell> shell = std::make_shared<ExitRecordingShell>();
};

TEST_F(CheckPreferencesTest, ReadablePreferencesPassWithoutADialog)
{
    ASSERT_TRUE(test::writeFile(AppPath::preferencesFile(), "{\"login_action\":\"1\"}"));
    bool passed = false;
    controller->checkPreferences([&](const Result<> &) { passed = true; });
    EXPECT_TRUE(passed);
    EXPECT_TRUE(ui->dialogs.isEmpty());
    EXPECT_EQ(shell->exits, 0);
}

TEST_F(CheckPreferencesTest, UnreadablePreferencesAreDeletedOnConfirmAndTheProcessEnds)
{
    ASSERT_TRUE(test::writeFile(AppPath::preferencesFile(), "{broken"));
    bool passed = false;
    controller->checkPreferences([&](const Result<> &) { passed = true; });
    EXPECT_EQ(ui->dialogs,
              QStringList{QStringLiteral("tip|The cache is corrupt. Do you want to clear it?")});
    EXPECT_FALSE(QFile::exists(AppPath::preferencesFile()));
    // The exit steps run against the core, then the shell ends the process (once); the start-up
    // never goes on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell->exits == 1; }, 10000));
    // Time for a second exit or the start-up to follow: neither does.
    QTest::qWait(100);
    EXPECT_EQ(shell->exits, 1);
    EXPECT_FALSE(passed);
}

} // namespace
