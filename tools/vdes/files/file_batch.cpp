// SPDX-License-Identifier: MIT
#include "tools/vdes/files/file_batch.h"


#include "tools/vdes/process/failure.h"
#include "tools/vdes/process/message.h"

namespace Vdes {

void CheckSuffix(const std::string& suffix) {
    if (suffix.empty() || suffix.find('/') != std::string::npos)
        throw Failure(ExitUsage, "--suffix '" + suffix + "': give a non-empty suffix without '/'");
}

std::string EncryptedName(const std::string& file, const std::string& suffix) { return file + suffix; }

std::optional<std::string> DecryptedName(const std::string& file, const std::string& suffix) {
    if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    std::string name = file.substr(0, file.size() - suffix.size());
    if (name.back() == '/') return std::nullopt;  // "dir/.des": no name is left
    return name;
}

int ForEachFile(const std::vector<std::string>& files, const std::function<void(const std::string&)>& one) {
    int first = ExitOk;
    for (const std::string& file : files) {
        try {
            one(file);
        } catch (const Failure& failure) {
            if (IsBrokenPipe(failure)) throw;  // the output is gone, for every file
            const std::string message = failure.what();
            PrintMessage(message.find(file) == std::string::npos ? file + ": " + message : message);
            if (first == ExitOk) first = failure.Code();
        }
    }
    return first;
}

}  // namespace Vdes
