// SPDX-License-Identifier: MIT
// The settings come back when a test that switched them off is killed before it could put them
// back: the next holder of the lock puts them back before anything else.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/cli/hostile_user.h"

namespace {

using CliTest::KernelSettings;

KernelSettings AllAt(KernelSettings settings, const std::string& value) {
    for (auto& setting : settings) setting.second = value;
    return settings;
}

TEST(KernelProtections, SettingsAKilledHolderLeftOffAreBackWithTheNextHolder) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to change fs.protected_*";
    // Held for the machine all along; inside, a lock of the test's own stands for it, so that the
    // values the killed holder found can be told from the machine's (every setting at 1).
    const CliTest::KernelProtectionsOff machine;
    if (!machine.Usable()) GTEST_SKIP() << machine.Why();
    const KernelSettings present = CliTest::ReadKernelProtections();
    ASSERT_FALSE(present.empty()) << "this kernel has none of the settings";
    const KernelSettings on = AllAt(present, "1");
    ASSERT_TRUE(CliTest::WriteKernelSettings(on));
    const CliTest::PrivateFolder folder;
    const std::string lock = folder / "lock";

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(ready[0]);
        const CliTest::KernelProtectionsOff off(lock);
        if (!off.Usable()) _exit(1);
        (void)!write(ready[1], "off", 3);
        pause();  // killed here, with the settings off
        _exit(0);
    }
    close(ready[1]);
    char said[3] = {};
    const bool off = read(ready[0], said, sizeof said) == 3;
    close(ready[0]);
    const KernelSettings while_off = CliTest::ReadKernelProtections();
    kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(off) << "the holder did not switch the settings off";
    EXPECT_EQ(while_off, AllAt(present, "0"));
    EXPECT_EQ(CliTest::ReadKernelProtections(), AllAt(present, "0")) << "nothing puts them back before the next holder";

    {
        const CliTest::KernelProtectionsLock next(lock);
        ASSERT_TRUE(next.Held()) << next.Why();
        EXPECT_TRUE(next.Repaired());
        EXPECT_EQ(CliTest::ReadKernelProtections(), on);
    }
    const CliTest::KernelProtectionsLock after(lock);  // the record was emptied: nothing to repair
    EXPECT_FALSE(after.Repaired());
}

// A holder that ends as it should leaves no record behind.
TEST(KernelProtections, AHolderThatEndsPutsTheSettingsBackAndLeavesNoRecord) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to change fs.protected_*";
    const CliTest::KernelProtectionsOff machine;
    if (!machine.Usable()) GTEST_SKIP() << machine.Why();
    const KernelSettings present = CliTest::ReadKernelProtections();
    const KernelSettings on = AllAt(present, "1");
    ASSERT_TRUE(CliTest::WriteKernelSettings(on));
    const CliTest::PrivateFolder folder;
    const std::string lock = folder / "lock";
    {
        const CliTest::KernelProtectionsOff off(lock);
        ASSERT_TRUE(off.Usable()) << off.Why();
        EXPECT_EQ(CliTest::ReadKernelProtections(), AllAt(present, "0"));
        EXPECT_NE(CliTest::ReadFile(lock), "");
    }
    EXPECT_EQ(CliTest::ReadKernelProtections(), on);
    EXPECT_EQ(CliTest::ReadFile(lock), "");
    const CliTest::KernelProtectionsLock next(lock);
    EXPECT_FALSE(next.Repaired());
}

}  // namespace
