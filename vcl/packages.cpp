// SPDX-License-Identifier: MIT
#include "vcl/packages.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>
#include <memory>
#include <sstream>

#include "vcl/classes.h"
#include "vcl/errors.h"
#include "vcl/package_abi.h"
#include "vcl/package_file.h"
#include "vcl/package_location.h"
#include "vcl/posix_io.h"
#include "vcl/sysutils.h"

#ifndef VCL_RUNTIME_NAME
#define VCL_RUNTIME_NAME "vcl"
#endif

namespace Vcl {

namespace {

template <class T>
T* Symbol(HModule module, const char* name) noexcept {
    return reinterpret_cast<T*>(dlsym(module, name));
}

// The load address of the library that holds `address`, which identifies the package a class
// belongs to.
const void* ModuleBase(const void* address) noexcept {
    Dl_info info{};
    return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

TPackageInfo ParsePackageInfo(std::span<const std::uint8_t> bytes) {
    TPackageInfo info;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "Package") info.Name = value;
        else if (key == "Flags") info.Flags = Words(value);
        else if (key == "Requires") info.Requires = Words(value);
        else if (key == "Contains") info.Contains = Words(value);
    }
    return info;
}

struct TModuleCloser {
    void operator()(void* module) const noexcept { dlclose(module); }
};

}  // namespace

const char* RuntimePackageName() noexcept { return VCL_RUNTIME_NAME; }

std::string RegisterProcName(std::string_view unit) {
    std::string name(unit);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return "_ZN" + std::to_string(name.size()) + name + "8RegisterEv";
}

std::span<const std::uint8_t> FindResource(HModule module, std::string_view type, std::string_view name) {
    const auto* table = Symbol<const TResourceTable>(module, "PackageResources");
    if (table == nullptr) return {};
    for (std::size_t i = 0; i < table->Count; ++i) {
        const TResourceEntry& e = table->Entries[i];
        if (type == e.Type && name == e.Name) return {e.Data, e.Size};
    }
    return {};
}

TPackageInfo GetPackageInfo(HModule module) {
    const auto bytes = FindResource(module, "RCDATA", "PACKAGEINFO");
    if (bytes.empty()) throw EPackageError("the library has no package information");
    return ParsePackageInfo(bytes);
}

std::string GetPackageDescription(HModule module) {
    return Utf16LeToUtf8(FindResource(module, "RCDATA", "DESCRIPTION"));
}

namespace {

// A loaded package: its file stays open while it is loaded, so that no other file gets its
// /proc/self/fd name meanwhile.
struct TLoaded {
    HModule Module;
    int Handle;
    TFileIdentity Identity;
    std::vector<void*> Beside;  // libraries loaded from the package's folder for it
};

std::mutex g_loaded_mutex;
std::vector<TLoaded> g_loaded;

struct TLibraries {
    std::vector<void*> Handles;
    ~TLibraries() {
        for (auto it = Handles.rbegin(); it != Handles.rend(); ++it) dlclose(*it);
    }
};

// The libraries the package finds next to it ($ORIGIN), loaded from the folder it is in (not the
// one its name led through), since the loader looks for them next to /proc/self/fd/N; those
// already loaded (the host's own runtime among them) are left as they are. Each is held to the
// rule the package is (package_location.h) before it is loaded.
void LoadBesideIt(const TPackageFile& file, TLibraries& libraries) {
    const std::string folder = CheckPackageLocation(file.Handle(), file.FileName());
    for (const std::string& needed : file.NeededBesideIt()) {
        if (needed.find('/') != std::string::npos) continue;
        if (void* loaded = dlopen(needed.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(loaded);
            continue;
        }
        const std::string path = (folder == "/" ? folder : folder + "/") + needed;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) continue;  // the loader reports it
        try {
            CheckLibraryBeside(fd, path, file.FileName());
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
        if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) libraries.Handles.push_back(library);
    }
}

// Loads the checked, open `file`: Initialize, and in design mode each unit's registration.
HModule LoadFrom(TPackageFile& file, TLoadMode mode) {
    const std::string& file_name = file.FileName();
    TLibraries beside;
    LoadBesideIt(file, beside);
    // The loader must open this very file: its name must not be one it already knows.
    if (void* known = dlopen(file.LoaderName().c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(known);
        throw EPackageError("cannot load package " + file_name + ": " + file.LoaderName() + " names another library");
    }
    std::unique_ptr<void, TModuleCloser> module(dlopen(file.LoaderName().c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!module) {
        // The loader names the file by the name it was given: the reader knows it by its own.
        std::string reason = dlerror();
        if (const std::string loader = file.LoaderName() + ": "; reason.rfind(loader, 0) == 0) reason.erase(0, loader.size());
        if (::access("/proc/self/fd", F_OK) != 0)
            throw EPackageError("cannot load package " + file_name + ": /proc is not mounted");
        throw EPackageError("cannot load package " + file_name + ": " + reason);
    }
    auto* initialize = Symbol<void()>(module.get(), "Initialize");
    auto* finalize = Symbol<void()>(module.get(), "Finalize");
    if (initialize == nullptr || finalize == nullptr || FindResource(module.get(), "RCDATA", "PACKAGEINFO").empty())
        throw EPackageError("cannot load package " + file_name + ": not a package (it has no package information)");

    const TPackageInfo info = GetPackageInfo(module.get());
    for (const std::string& required : info.Requires)
        if (required != RuntimePackageName())
            throw EPackageError("cannot load package " + file_name + ": package " + info.Name +
                                " requires the runtime package " + required + ", but this host runs on " +
                                RuntimePackageName());

    {
        const std::lock_guard lock(g_loaded_mutex);
        g_loaded.push_back({module.get(), file.Handle(), file.Identity(), std::move(beside.Handles)});
    }
    file.Release();
    initialize();
    if (mode == TLoadMode::DesignTime) {
        try {
            for (const std::string& unit : info.Contains)
                if (auto* reg = Symbol<void()>(module.get(), RegisterProcName(unit).c_str())) reg();
        } catch (...) {
            UnloadPackage(module.release());
            throw;
        }
    }
    return module.release();
}

std::string SignalText(int signal) {
    const char* name = ::strsignal(signal);
    return "signal " + std::to_string(signal) + (name != nullptr ? std::string(", ") + name : std::string());
}

// How long a trial load may take.
constexpr int kTrialSeconds = 30;

// Loads `file` in a child process as LoadFrom would, unloads it there and reports: returns when
// the child succeeded, raises EPackageError with the child's reason or its fate otherwise.
void TryInChild(TPackageFile& file, TLoadMode mode) {
    const std::string& file_name = file.FileName();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw EPackageError("cannot load package " + file_name + ": " + std::generic_category().message(errno));
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        throw EPackageError("cannot load package " + file_name + ": " + std::generic_category().message(error));
    }
    if (child == 0) {
        // The child's standard error is the report; what the package prints goes nowhere.
        const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nothing >= 0) ::dup2(nothing, STDOUT_FILENO);
        ::dup2(report[1], STDERR_FILENO);
        int status = 0;
        try {
            UnloadPackage(LoadFrom(file, mode));
        } catch (const std::exception& e) {
            const std::string text = e.what();
            (void)!::write(STDERR_FILENO, text.data(), text.size());
            status = 1;
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    ::close(report[1]);
    std::string text;
    char chunk[1024];
    bool timed_out = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTrialSeconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd wait{report[0], POLLIN, 0};
        const int ready = detail::Uninterrupted([&] {
            const auto now_left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            return ::poll(&wait, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(now_left.count(), 0)));
        });
        if (ready <= 0) {
            timed_out = ready == 0;
            break;
        }
        const ssize_t n = detail::Uninterrupted([&] { return ::read(report[0], chunk, sizeof chunk); });
        if (n <= 0) break;
        if (text.size() < 4096) text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    if (timed_out) ::kill(child, SIGKILL);
    int status = 0;
    if (detail::Uninterrupted([&] { return ::waitpid(child, &status, 0); }) < 0)
        throw EPackageError("cannot load package " + file_name + ": its trial process was lost (" +
                            std::generic_category().message(errno) + ")");
    if (timed_out)
        throw EPackageError("cannot load package " + file_name + ": it did not finish loading within " +
                            std::to_string(kTrialSeconds) + " seconds");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1 && text.rfind("cannot load package ", 0) == 0) throw EPackageError(text);
    const std::string fate = WIFSIGNALED(status) ? "loading it killed a trial process (" + SignalText(WTERMSIG(status)) + ")"
                                                 : "loading it failed in a trial process (exit status " +
                                                       std::to_string(WEXITSTATUS(status)) + ")";
    throw EPackageError("cannot load package " + file_name + ": the file is damaged: " + fate +
                        (text.empty() ? std::string() : ": " + text));
}

}  // namespace

HModule LoadPackage(const std::string& file_name, TLoadMode mode, const std::optional<TFileIdentity>& installed) {
    // A name without a slash is the file in the current folder, never one that the loader would
    // search for in its library path: the file is opened here, and the loader gets that.
    TPackageFile file(file_name);
    if (!installed)
        TryInChild(file, mode);
    else if (*installed != file.Identity())
        throw EPackageError("cannot load package " + file_name + ": it changed since it was installed (install it again to load it)");
    return LoadFrom(file, mode);
}

void UnloadPackage(HModule module) noexcept {
    if (module == nullptr) return;
    auto* finalize = Symbol<void()>(module, "Finalize");
    if (finalize != nullptr) {
        const void* base = ModuleBase(reinterpret_cast<const void*>(finalize));
        UnregisterClassesIf([base](const TClassInfo& c) { return ModuleBase(&c) == base; });
        finalize();
    }
    dlclose(module);
    std::optional<TLoaded> loaded;
    {
        const std::lock_guard lock(g_loaded_mutex);
        for (auto it = g_loaded.rbegin(); it != g_loaded.rend(); ++it)
            if (it->Module == module) {
                loaded = std::move(*it);
                g_loaded.erase(std::next(it).base());
                break;
            }
    }
    if (!loaded) return;
    for (auto it = loaded->Beside.rbegin(); it != loaded->Beside.rend(); ++it) dlclose(*it);
    // A library the loader keeps (another handle, or one it never unloads) keeps its file's name:
    // the descriptor stays open, so that no other file takes that name.
    const std::string name = "/proc/self/fd/" + std::to_string(loaded->Handle);
    if (void* kept = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(kept);
        return;
    }
    ::close(loaded->Handle);
}

TFileIdentity PackageFileIdentity(HModule module) {
    const std::lock_guard lock(g_loaded_mutex);
    for (auto it = g_loaded.rbegin(); it != g_loaded.rend(); ++it)
        if (it->Module == module) return it->Identity;
    throw EPackageError("the library is not a loaded package");
}

}  // namespace Vcl
