// SPDX-License-Identifier: MIT
#include "tests/cli/hostile_user.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace CliTest {

std::optional<User> Nobody() {
    const passwd* entry = getpwnam("nobody");
    if (entry == nullptr) return std::nullopt;
    return User{entry->pw_uid, entry->pw_gid};
}

bool RunAs(const User& user, const std::function<bool()>& action) {
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
            setresuid(user.uid, user.uid, user.uid) != 0)
            _exit(2);
        _exit(action() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

SharedFolder::SharedFolder() {
    if (chmod(Path().c_str(), 01777) != 0) throw std::runtime_error("chmod: " + std::string(std::strerror(errno)));
}

PrivateFolder::PrivateFolder() {
    if (chmod(Path().c_str(), 0700) != 0) throw std::runtime_error("chmod: " + std::string(std::strerror(errno)));
}

}  // namespace CliTest
