// SPDX-License-Identifier: MIT
// What the tests of a hostile local user need: a folder every user may write (sticky, as /tmp is),
// files made there by `nobody`, and the kernel's own protections of such folders switched off for
// the case, so that what a test shows is the tool's own behaviour, whatever the machine's settings.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/cli/kernel_protections.h"
#include "tests/cli/process.h"

namespace CliTest {

struct User {
    uid_t uid;
    gid_t gid;
};

// The account `nobody`, if there is one.
std::optional<User> Nobody();

// Runs `action` in a child process as `user`, with no supplementary groups; true when it returned
// true. Only root can.
bool RunAs(const User& user, const std::function<bool()>& action);

// A folder every user can write and only an entry's owner can remove from (1777, as /tmp).
class SharedFolder : public TempDir {
public:
    SharedFolder();
};

// A folder only its owner can enter (0700), for the files a hostile user must not reach.
class PrivateFolder : public TempDir {
public:
    PrivateFolder();
};

}  // namespace CliTest

// Skips the test unless it runs as root with `nobody` to act as and the kernel's protections
// off; `protections` names the KernelProtectionsOff to make, `hostile` the User.
#define HOSTILE_USER_OR_SKIP(protections, hostile)                                                         \
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";                             \
    const std::optional<CliTest::User> hostile##_found = CliTest::Nobody();                               \
    if (!hostile##_found) GTEST_SKIP() << "no user nobody to act as";                                     \
    const CliTest::User hostile = *hostile##_found;                                                       \
    const CliTest::KernelProtectionsOff protections;                                                      \
    if (!protections.Usable()) GTEST_SKIP() << protections.Why()
