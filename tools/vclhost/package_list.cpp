// SPDX-License-Identifier: MIT
#include "package_list.h"
#include "tools/common/descriptor.h"
#include "tools/common/path_walk.h"
#include "tools/common/system_calls.h"
#include "tools/common/whole_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace VclHost {

namespace {

// A list larger than this is not one this host wrote.
constexpr std::size_t kMaxListSize = 1 << 20;

[[noreturn]] void Fail(const std::string& what, const std::string& file, int error) {
    throw std::runtime_error(what + " " + file + ": " + std::generic_category().message(error));
}

[[noreturn]] void Refuse(const std::string& file, const std::string& reason) {
    throw std::runtime_error("cannot use " + file + ": " + reason);
}

// A set environment variable that holds an absolute path, or empty.
std::string AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string ConfigurationFolder() {
    if (std::string xdg = AbsoluteFromEnvironment("XDG_CONFIG_HOME"); !xdg.empty()) return xdg;
    std::string home = AbsoluteFromEnvironment("HOME");
    if (home.empty())
        if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/')
            home = user->pw_dir;
    if (home.empty()) throw std::runtime_error("no configuration folder: neither XDG_CONFIG_HOME nor HOME is set");
    return home + "/.config";
}

// The folder `folder` opened for reading, every name of its path walked (tools/common/path_walk.h):
// a symbolic link on the way is followed only when it is the user's or root's, or in a folder of
// theirs no one else can write. Without it: none (-1), or with `create`, made with any missing
// parent, each private to the user.
Tools::Descriptor OpenFolder(const std::string& folder, bool create) {
    Tools::PathEntry at;
    try {
        at = Tools::WalkToEntry(folder);
        if (at.entry.Get() >= 0 && S_ISLNK(at.info.st_mode)) {
            if (!Tools::MayFollowLink(at.info, at.folder_info)) throw Tools::PathError(0, folder);
            at = Tools::FollowLink(std::move(at));
        }
    } catch (const Tools::PathError& error) {
        const std::string::size_type slash = folder.find_last_of('/');
        if (error.Errno() == ENOENT && create && slash != std::string::npos && slash > 0) {
            OpenFolder(folder.substr(0, slash), true);
            return OpenFolder(folder, true);
        }
        if (error.Errno() == ENOENT) return Tools::Descriptor();
        if (error.Errno() != 0) Fail("cannot open folder", folder, error.Errno());
        Refuse(folder, "it goes through " + error.Link() + ", a symbolic link of another user's");
    }
    if (at.entry.Get() < 0 && at.folder.Get() >= 0 && create) {
        if (::mkdirat(at.folder.Get(), at.name.c_str(), 0700) != 0 && errno != EEXIST) Fail("cannot create folder", folder, errno);
        Tools::Descriptor made(::openat(at.folder.Get(), at.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (made.Get() < 0) Fail("cannot open folder", folder, errno);
        return made;
    }
    if (at.entry.Get() < 0) return Tools::Descriptor();
    Tools::Descriptor opened(::openat(at.entry.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.Get() < 0) Fail("cannot open folder", folder, errno == ENOENT ? ENOTDIR : errno);
    return opened;
}

bool WritableByOthers(const struct stat& info) noexcept { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// The open folder of the list: the user's, writable by no one else, and each of its parents
// the user's or root's and writable by no one else unless sticky (then no one else can move
// the user's entries in it). The parents are those the kernel reached, walked through "..".
void CheckFolder(int folder, const std::string& name) {
    const uid_t user = ::geteuid();
    struct stat info {};
    if (::fstat(folder, &info) != 0) Fail("cannot use folder", name, errno);
    if (info.st_uid != user) Refuse(name, "the folder belongs to another user");
    if (WritableByOthers(info)) Refuse(name, "the folder is writable by other users");
    Tools::Descriptor current(::dup(folder));
    if (current.Get() < 0) Fail("cannot use folder", name, errno);
    for (std::string path = name;;) {
        Tools::Descriptor parent(::openat(current.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        path += "/..";
        struct stat above {};
        if (parent.Get() < 0 || ::fstat(parent.Get(), &above) != 0) Fail("cannot use folder", path, errno);
        if (above.st_dev == info.st_dev && above.st_ino == info.st_ino) return;  // the root
        if (above.st_uid != user && above.st_uid != 0) Refuse(name, "a parent folder belongs to another user");
        if (WritableByOthers(above) && (above.st_mode & S_ISVTX) == 0)
            Refuse(name, "a parent folder is writable by other users");
        info = above;
        current.Reset(parent.Release());
    }
}

// The list opened for reading from its checked folder, or -1 when it does not exist.
int OpenList(int folder, const std::string& name, const std::string& shown) {
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return -1;
        if (errno == ELOOP) Refuse(shown, "it is a symbolic link");
        Fail("cannot read", shown, errno);
    }
    Tools::Descriptor list(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) Fail("cannot read", shown, errno);
    if (!S_ISREG(info.st_mode)) Refuse(shown, "not a regular file");
    if (info.st_uid != ::geteuid()) Refuse(shown, "it belongs to another user");
    if (WritableByOthers(info)) Refuse(shown, "it is writable by other users");
    return list.Release();
}

std::string ReadAll(int fd, const std::string& shown) {
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = Tools::ReadUninterrupted(fd, chunk, sizeof chunk);
        if (n < 0) Fail("cannot read", shown, errno);
        if (n == 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
        if (text.size() > kMaxListSize) throw std::runtime_error("cannot read " + shown + ": larger than a package list");
    }
    return text;
}

// One line: "/file" or "DEVICE INODE SIZE MTIME CTIME /file".
std::optional<TInstalledPackage> ParseLine(std::string_view line) {
    if (!line.empty() && line[0] == '/') return TInstalledPackage{std::string(line), std::nullopt};
    Vcl::TFileIdentity id;
    const char* p = line.data();
    const char* end = line.data() + line.size();
    auto field = [&](auto& value) {
        const auto [next, error] = std::from_chars(p, end, value);
        if (error != std::errc() || next == end || *next != ' ') return false;
        p = next + 1;
        return true;
    };
    if (!field(id.Device) || !field(id.Inode) || !field(id.Size) || !field(id.ModifiedNs) || !field(id.ChangedNs)) return std::nullopt;
    if (p == end || *p != '/') return std::nullopt;
    return TInstalledPackage{std::string(p, end), id};
}

std::string Line(const TInstalledPackage& p) {
    if (!p.Verified) return p.File;
    const Vcl::TFileIdentity& id = *p.Verified;
    return std::to_string(id.Device) + " " + std::to_string(id.Inode) + " " + std::to_string(id.Size) + " " +
           std::to_string(id.ModifiedNs) + " " + std::to_string(id.ChangedNs) + " " + p.File;
}

std::vector<TInstalledPackage> Parse(const std::string& text, std::vector<std::string>* problems, const std::string& shown) {
    std::vector<TInstalledPackage> packages;
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ++number;
        const std::string_view line(text.data() + start, end - start);
        if (!line.empty()) {
            if (auto package = ParseLine(line)) packages.push_back(std::move(*package));
            else if (problems != nullptr)
                problems->push_back(shown + ", line " + std::to_string(number) + ": not a package entry: " + std::string(line));
        }
        start = end + 1;
    }
    return packages;
}

// The new list goes into a new file in the same folder (opened relative to it, never through a
// link), reaches the disk, and only then takes the list's name; the old list stays whole until
// that moment.
void WriteList(int folder, const std::string& name, const std::string& shown, const std::vector<TInstalledPackage>& packages,
               mode_t mode) {
    std::string text;
    for (const TInstalledPackage& p : packages) text += Line(p) + "\n";
    try {
        Tools::WholeFile file(folder, name, 0600);
        if (::fchmod(file.Fd(), mode) != 0) Fail("cannot write", shown, errno);
        if (!Tools::WriteUninterrupted(file.Fd(), text.data(), text.size())) Fail("cannot write", shown, errno);
        file.Commit(Tools::WholeFile::Place::Replace, Tools::WholeFile::Sync::DataAndFolder);
    } catch (const Tools::WholeFileError& error) {
        if (error.What() == Tools::WholeFileError::Kind::TemporaryReplaced) Refuse(shown, "its temporary file was replaced");
        Fail("cannot write", shown, error.Errno());
    }
}

}  // namespace

std::string AbsoluteFileName(const std::string& file_name) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(file_name, error);
    if (error) throw std::runtime_error("cannot resolve " + file_name + ": " + error.message());
    return absolute.lexically_normal().string();
}

TPackageList::TPackageList(const std::string& runtime)
    : FFolder(ConfigurationFolder() + "/vclhost"), FFile(FFolder + "/" + runtime + ".packages"), FName(runtime + ".packages") {}

std::vector<TInstalledPackage> TPackageList::Read(std::vector<std::string>* problems) const {
    const Tools::Descriptor folder = OpenFolder(FFolder, false);
    if (folder.Get() < 0) return {};
    CheckFolder(folder.Get(), FFolder);
    Tools::Descriptor list(OpenList(folder.Get(), FName, FFile));
    if (list.Get() < 0) return {};
    return Parse(ReadAll(list.Get(), FFile), problems, FFile);
}

bool TPackageList::Add(const std::string& absolute_file_name, const Vcl::TFileIdentity& identity) {
    if (absolute_file_name.find('\n') != std::string::npos)
        throw std::runtime_error("cannot install " + absolute_file_name + ": its name holds a line break");
    bool added = false;
    Update([&](std::vector<TInstalledPackage>& packages) {
        const auto it = std::find_if(packages.begin(), packages.end(), [&](const auto& p) { return p.File == absolute_file_name; });
        if (it != packages.end()) {
            if (it->Verified == identity) return false;
            it->Verified = identity;
            return true;
        }
        packages.push_back({absolute_file_name, identity});
        added = true;
        return true;
    });
    return added;
}

bool TPackageList::Remove(const std::string& absolute_file_name) {
    return Update([&](std::vector<TInstalledPackage>& packages) {
        return std::erase_if(packages, [&](const auto& p) { return p.File == absolute_file_name; }) > 0;
    });
}

bool TPackageList::SetVerified(const std::string& absolute_file_name, const Vcl::TFileIdentity& identity) {
    return Update([&](std::vector<TInstalledPackage>& packages) {
        const auto it = std::find_if(packages.begin(), packages.end(), [&](const auto& p) { return p.File == absolute_file_name; });
        if (it == packages.end() || it->Verified == identity) return false;
        it->Verified = identity;
        return true;
    });
}

// Read, change and write back while holding the folder's lock, so that changes never interleave.
// Lines that are no entries stay out of the list written back.
template <class Change>
bool TPackageList::Update(Change change) {
    const Tools::Descriptor folder = OpenFolder(FFolder, true);
    CheckFolder(folder.Get(), FFolder);
    if (Tools::Uninterrupted([&] { return ::flock(folder.Get(), LOCK_EX); }) != 0) Fail("cannot lock folder", FFolder, errno);
    std::vector<TInstalledPackage> packages;
    mode_t mode = 0600;
    {
        Tools::Descriptor list(OpenList(folder.Get(), FName, FFile));
        if (list.Get() >= 0) {
            struct stat info {};
            if (::fstat(list.Get(), &info) == 0) mode = info.st_mode & 0644;  // its mode kept, never wider
            packages = Parse(ReadAll(list.Get(), FFile), nullptr, FFile);
        }
    }
    if (!change(packages)) return false;
    WriteList(folder.Get(), FName, FFile, packages, mode);
    return true;
}

}  // namespace VclHost
