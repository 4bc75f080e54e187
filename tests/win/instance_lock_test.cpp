/*
 * Checks that two lock objects in one process exclude each other on the same file, that the lock
 * passes on once its holder is destroyed, and that an unusable path is reported differently from a
 * held lock.
 */
#include "platform/instance_lock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

using namespace talv;

namespace {

using Outcome = InstanceLock::Outcome;

std::string tempFile(const char *name)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name;
}

TEST(InstanceLockWinTest, OneHolderAtATimeAndAMissingFolderIsAFailure)
{
    const std::string file = tempFile("talv-instance-lock-test.lock");
    DeleteFileA(file.c_str());
    auto first = InstanceLock::create();
    EXPECT_EQ(first->acquire(file).outcome, Outcome::acquired);
    auto second = InstanceLock::create();
    EXPECT_EQ(second->acquire(file).outcome, Outcome::heldElsewhere);
    // Destroying the holder must release the lock, and the refused object must be able to try
    // again.
    first.reset();
    EXPECT_EQ(second->acquire(file).outcome, Outcome::acquired);

    const InstanceLock::Result missing =
        InstanceLock::create()->acquire(tempFile("talv-no-such-folder\\x.lock"));
    EXPECT_EQ(missing.outcome, Outcome::failed);
    EXPECT_FALSE(missing.error.empty());
}

} // namespace
