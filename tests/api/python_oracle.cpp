// SPDX-License-Identifier: MIT
#include "tests/api/python_oracle.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace ApiTest {

int RunPython(const char* script, const std::string& input, std::string& output) {
    std::string file = (std::filesystem::temp_directory_path() / "api-python-input-XXXXXX").string();
    const int fd = mkstemp(file.data());
    if (fd < 0) return -1;
    const bool written = write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(fd);
    FILE* pipe = written ? popen(("\"" DES_API_PYTHON3 "\" \"" + std::string(script) + "\" < \"" + file + "\"").c_str(), "r")
                         : nullptr;
    int status = -1;
    if (pipe != nullptr) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
        status = pclose(pipe);
    }
    std::remove(file.c_str());
    return status;
}

}  // namespace ApiTest
