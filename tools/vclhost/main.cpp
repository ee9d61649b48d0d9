// SPDX-License-Identifier: MIT
// vclhost: a small host for component packages, built once per framework build (vclhost40 on
// vcl40, vclhost35 on VCL35), so that each package has its host. Installed packages are listed in
// $XDG_CONFIG_HOME/vclhost/ (package_list.h); commands that take an optional PACKAGE use that
// package alone, and all installed ones without it.
//
//   vclhost40 install velpak40                      record the package; show what it puts on the palette
//                                                   (a PACKAGE by name is one installed with the host;
//                                                   by path, any file: ./velpak40.so)
//   vclhost40 palette                               the pages and components of all installed packages
//   vclhost40 new TDES DES1                         a new component's stored form
//   vclhost40 load form.txt                         a stored form's components and their properties
//   vclhost40 save form.txt                         a stored form read and written back
//   vclhost40 uninstall ./velpak40.so               forget the package
//   vclhost40 describe ./velpak40.so                description, package information, resources
//   vclhost40 bitmap ./velpak40.so TDES tdes.png    a palette bitmap as .bmp or .png (--scale N)
//   vclhost40 resource ./velpak35.so ICON MAINICON mainicon.ico     any resource's bytes
//
// Exit status: 0 done, 1 failed (the message names the file and the reason), 2 wrong usage.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

#include "bmp_writer.h"
#include "installed_package.h"
#include "output_file.h"
#include "package_list.h"
#include "png_writer.h"
#include "tools/common/path_walk.h"
#include "tools/common/terminal_text.h"
#include "vcl/bitmap.h"
#include "vcl/classes.h"
#include "vcl/component.h"
#include "vcl/errors.h"
#include "vcl/form_parser.h"
#include "vcl/forms.h"
#include "vcl/packages.h"
#include "vcl/stream.h"
#include "vcl/sysutils.h"
#include "vcl/version_info.h"

#ifndef VCLHOST_VERSION
#define VCLHOST_VERSION "unknown"
#endif

namespace {

// A command line that does not fit the command: exit status 2.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Refuses a package path that goes through a symbolic link of another user's (path_walk.h)
// before the loader opens it by that name.
void CheckPath(const std::string& file);

// A package loaded for the length of one command.
class TLoadedPackage {
public:
    TLoadedPackage(const std::string& file, Vcl::TLoadMode mode,
                   const std::optional<Vcl::TFileIdentity>& verified = std::nullopt)
        : FModule((CheckPath(file), Vcl::LoadPackage(file, mode, verified))) {}
    ~TLoadedPackage() { Vcl::UnloadPackage(FModule); }
    TLoadedPackage(const TLoadedPackage&) = delete;
    TLoadedPackage& operator=(const TLoadedPackage&) = delete;
    Vcl::HModule Module() const { return FModule; }

private:
    Vcl::HModule FModule;
};

// Text this host did not write (names, a package's strings, a form's values), as it is printed.
std::string Shown(std::string_view text) { return Tools::ForTerminal(text); }

void Report(const std::string& message) { std::cerr << "vclhost: " << Shown(message) << "\n"; }

// The packages a command works with: the one named, or every installed one. An installed package
// that cannot be loaded, or a list line that names none, is reported and left out; the command
// then fails at its end. An installed package whose file changed since it was installed is refused
// before any of its code runs (packages.h); a line of the former layout (a name alone) is given
// the identity its file loaded with, so that its next load needs no trial.
class TPackages {
public:
    explicit TPackages(const std::string& named) {
        if (!named.empty()) {
            FLoaded.push_back(std::make_unique<TLoadedPackage>(named, Vcl::TLoadMode::DesignTime));
            return;
        }
        VclHost::TPackageList list(Vcl::RuntimePackageName());
        std::vector<std::string> problems;
        const auto installed = list.Read(&problems);
        for (const std::string& problem : problems) Report(problem);
        FFailed = !problems.empty();
        for (const VclHost::TInstalledPackage& package : installed) {
            try {
                FLoaded.push_back(std::make_unique<TLoadedPackage>(package.File, Vcl::TLoadMode::DesignTime, package.Verified));
            } catch (const std::exception& e) {
                Report(e.what());
                FFailed = true;
                continue;
            }
            const Vcl::TFileIdentity identity = Vcl::PackageFileIdentity(FLoaded.back()->Module());
            if (package.Verified == identity) continue;
            try {
                list.SetVerified(package.File, identity);
            } catch (const std::exception& e) {
                Report(e.what());  // the package is used all the same; its next load is tried again
            }
        }
    }
    bool Empty() const noexcept { return FLoaded.empty(); }
    bool Failed() const noexcept { return FFailed; }

private:
    std::vector<std::unique_ptr<TLoadedPackage>> FLoaded;
    bool FFailed = false;
};

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& w : words) text += (text.empty() ? "" : ", ") + w;
    return text;
}

[[noreturn]] void FailOn(const std::string& what, const std::string& file) {
    throw std::runtime_error("cannot " + what + " " + file + ": " + std::generic_category().message(errno));
}

// `file` opened as path_walk.h walks a path: no symbolic link of another user's on the way is
// followed, so such a link in a shared folder cannot choose what this host reads or loads.
Tools::Descriptor OpenWalked(const std::string& file, int flags) {
    try {
        return Tools::OpenWalked(file, flags);
    } catch (const Tools::PathError& error) {
        if (error.Errno() != 0) throw std::runtime_error("cannot open " + file + ": " + std::generic_category().message(error.Errno()));
        throw std::runtime_error("cannot open " + file + ": it goes through " + error.Link() + ", a symbolic link of another user's");
    }
}

void CheckPath(const std::string& file) {
    try {
        Tools::OpenWalked(file, O_PATH);
    } catch (const Tools::PathError& error) {
        if (error.Errno() != 0) return;  // the loader says what is wrong with the file, as before
        throw std::runtime_error("cannot load package " + file + ": it goes through " + error.Link() +
                                 ", a symbolic link of another user's");
    }
}

// A form file ('-': standard input), read up to one byte past the reader's limit so that a huge
// input is refused without being read whole.
std::string ReadForm(const std::string& file) {
    const bool standard_input = file == "-";
    const std::string shown = standard_input ? "standard input" : file;
    const int fd = standard_input ? STDIN_FILENO : OpenWalked(file, O_RDONLY | O_NOCTTY).Release();
    std::string text;
    char chunk[65536];
    while (text.size() <= Vcl::MaxFormTextSize) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            if (!standard_input) ::close(fd);
            errno = error;
            FailOn("read", shown);
        }
        if (n == 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    if (!standard_input) ::close(fd);
    return text;
}

// A form read: errors in the text name the file and the line.
std::unique_ptr<Vcl::TComponent> LoadForm(const std::string& file) {
    const std::string text = ReadForm(file);
    try {
        return std::unique_ptr<Vcl::TComponent>(Vcl::ReadComponent(text, nullptr));
    } catch (const Vcl::EFilerError& e) {
        throw std::runtime_error((file == "-" ? std::string("standard input") : file) + ": " + e.what());
    }
}

void PrintPalette() {
    for (const std::string& page : Vcl::PalettePages()) {
        std::cout << "page " << Shown(page) << ":\n";
        for (const Vcl::TClassInfo* info : Vcl::PaletteClasses(page))
            std::cout << "  " << Shown(info->Name) << " (unit " << Shown(info->UnitName) << ")\n";
    }
}

int Install(const std::string& package) {
    const std::string file = VclHost::AbsoluteFileName(package);
    VclHost::TPackageList list(Vcl::RuntimePackageName());
    (void)list.Read();  // a list this host may not use is refused before the package is loaded
    TLoadedPackage p(file, Vcl::TLoadMode::DesignTime);  // only a package that loads is recorded
    const bool added = list.Add(file, Vcl::PackageFileIdentity(p.Module()));
    std::cout << (added ? "installed " : "already installed: ") << Tools::ForTerminal(file) << "\n";
    PrintPalette();
    return 0;
}

int Uninstall(const std::string& package) {
    const std::string file = VclHost::AbsoluteFileName(package);
    VclHost::TPackageList list(Vcl::RuntimePackageName());
    if (!list.Remove(file)) throw std::runtime_error(file + " is not installed (see " + list.FileName() + ")");
    std::cout << "uninstalled " << Tools::ForTerminal(file) << "\n";
    return 0;
}

int Palette() {
    TPackages packages("");
    if (packages.Empty() && !packages.Failed()) std::cout << "no packages installed\n";
    PrintPalette();
    return packages.Failed() ? 1 : 0;
}

// new [PACKAGE] CLASS [NAME]: the first argument is a package when it is not an identifier, as a
// class name always is.
int New(const std::vector<std::string>& args) {
    const bool named_package = !Vcl::IsValidIdent(args[0]);
    if (named_package ? args.size() < 2 : args.size() > 2)
        throw EUsage("new: expected [PACKAGE] CLASS [NAME], where CLASS is an identifier");
    const std::string package = named_package ? args[0] : "";
    const std::string& class_name = args[named_package ? 1 : 0];
    const std::size_t name_at = named_package ? 2 : 1;
    const std::string name = args.size() > name_at ? args[name_at] : "";

    TPackages packages(package);
    const Vcl::TClassInfo* info = Vcl::FindClass(class_name);
    if (info == nullptr)
        throw std::runtime_error("class " + Vcl::ForMessage(class_name) + " not found in " +
                                 (package.empty() ? std::string("the installed packages") : package));
    std::unique_ptr<Vcl::TComponent> c(info->Create(nullptr));
    c->SetName(name);
    std::cout << Vcl::WriteComponent(*c);
    return packages.Failed() ? 1 : 0;
}

void PrintProperties(const Vcl::TComponent& c, int depth) {
    const Vcl::TClassInfo& info = *Vcl::ClassInfoOf(c);
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    std::cout << indent << (c.Name().empty() ? "(unnamed)" : Shown(c.Name())) << ": " << Shown(info.Name) << " (unit "
              << Shown(info.UnitName) << ")\n";
    for (const Vcl::TPropInfo* prop : info.Properties())
        std::cout << indent << "  " << Shown(prop->Name) << " = " << Shown(Vcl::PropertyValueText(*prop, c)) << "\n";
    for (int i = 0; i < c.ComponentCount(); ++i) PrintProperties(*c.Components(i), depth + 1);
}

// load / save [PACKAGE] FORM
int Load(const std::vector<std::string>& args, bool as_form) {
    TPackages packages(args.size() == 2 ? args[0] : "");
    const auto c = LoadForm(args.back());
    if (as_form)
        std::cout << Vcl::WriteComponent(*c);
    else
        PrintProperties(*c, 0);
    return packages.Failed() ? 1 : 0;
}

int Describe(const std::string& package) {
    TLoadedPackage p(package, Vcl::TLoadMode::RunTime);
    const Vcl::TPackageInfo info = Vcl::GetPackageInfo(p.Module());
    std::cout << "package:     " << Shown(info.Name) << "\n"
              << "description: " << Shown(Vcl::GetPackageDescription(p.Module())) << "\n"
              << "requires:    " << Shown(Joined(info.Requires)) << "\n"
              << "contains:    " << Shown(Joined(info.Contains)) << "\n"
              << "flags:       " << Shown(Joined(info.Flags)) << "\n";
    if (auto bmp = Vcl::ParseBitmap(Vcl::FindResource(p.Module(), "BITMAP", "TDES")))
        std::cout << "bitmap TDES: " << bmp->Width << " x " << bmp->Height << ", " << bmp->BitsPerPixel
                  << " bits per pixel, " << bmp->Palette.size() << " colours\n";
    if (auto icon = Vcl::ParseIcon(Vcl::FindResource(p.Module(), "ICON", "MAINICON")))
        std::cout << "icon MAINICON: " << icon->Width << " x " << icon->Height << ", " << icon->Colours << " colours\n";
    if (auto version = Vcl::ParseVersionInfo(Vcl::FindResource(p.Module(), "VERSION", "1"))) {
        std::cout << "version:     file " << Vcl::VersionText(version->FileVersion) << ", product "
                  << Vcl::VersionText(version->ProductVersion) << "\n";
        for (const auto& [key, value] : version->Strings)  // the keys a package leaves empty say nothing
            if (!value.empty()) std::cout << "  " << Shown(key) << " = '" << Shown(value) << "'\n";
    }
    return 0;
}

// The output's kind, from its extension: ".png" or ".bmp", in any case.
bool IsPng(const std::string& out) {
    return out.size() > 4 && Vcl::SameText(std::string_view(out).substr(out.size() - 4), ".png");
}

int Bitmap(const std::string& package, const std::string& name, const std::string& out, int scale) {
    TLoadedPackage p(package, Vcl::TLoadMode::RunTime);
    const auto bytes = Vcl::FindResource(p.Module(), "BITMAP", name);
    const auto bmp = Vcl::ParseBitmap(bytes);
    if (!bmp) throw std::runtime_error(package + " has no bitmap " + Vcl::ForMessage(name));
    if (IsPng(out))
        VclHost::WriteOutputFile(out, VclHost::PngBytes(*bmp, scale));
    else if (scale > 1)
        VclHost::WriteOutputFile(out, VclHost::BmpBytes(*bmp, scale));
    else
        VclHost::WriteOutputFile(out, bytes);  // the resource as it is
    std::cout << "wrote " << Tools::ForTerminal(out) << " (" << bmp->Width * scale << " x " << bmp->Height * scale << ")\n";
    return 0;
}

int Resource(const std::string& package, const std::string& type, const std::string& name, const std::string& out) {
    TLoadedPackage p(package, Vcl::TLoadMode::RunTime);
    const auto bytes = Vcl::FindResource(p.Module(), type, name);
    if (bytes.empty())
        throw std::runtime_error(package + " has no resource " + Vcl::ForMessage(type) + " " + Vcl::ForMessage(name));
    VclHost::WriteOutputFile(out, bytes);
    std::cout << "wrote " << Tools::ForTerminal(out) << " (" << bytes.size() << " bytes)\n";
    return 0;
}

// A closed standard descriptor is taken by a placeholder that fails every transfer as a closed one
// would (/dev/null opened the other way round), so that no file this host opens lands on it.
void HoldStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int placeholder = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
            if (placeholder != fd) _exit(1);  // descriptors below fd are open, so open() gives fd
        }
}

}  // namespace

int main(int argc, char** argv) {
    HoldStandardDescriptors();
    const std::string host = std::string("vclhost on ") + Vcl::RuntimePackageName();
    CLI::App app{"A small host for component packages (" + host + ")"};
    app.set_version_flag("--version", std::string("vclhost ") + VCLHOST_VERSION + " on " + Vcl::RuntimePackageName());
    app.require_subcommand(1, 1);
    // A usage error may quote an argument, which is printed as all outside text is.
    app.failure_message([](const CLI::App*, const CLI::Error& error) {
        return Shown(error.what()) + "\nRun with --help for more information.\n";
    });
    std::string package, name, out, type;
    std::vector<std::string> args;
    int scale = 1;

    auto* install = app.add_subcommand("install", "record a package in this host's list; show what it registers");
    install->add_option("package", package, "package file, or the name of one installed with this host (velpak40)")->required();
    auto* uninstall = app.add_subcommand("uninstall", "remove a package from this host's list");
    uninstall->add_option("package", package, "package file, or the name of one installed with this host (velpak40)")->required();
    auto* palette = app.add_subcommand("palette", "the palette pages and components of all installed packages");
    auto* create = app.add_subcommand("new", "create a component and print its stored form");
    create->add_option("args", args, "[PACKAGE] CLASS [NAME]; without PACKAGE, the installed packages")
        ->required()
        ->expected(1, 3);
    auto* load = app.add_subcommand("load", "read a stored form ('-': standard input) and print its properties");
    load->add_option("args", args, "[PACKAGE] FORM; without PACKAGE, the installed packages")->required()->expected(1, 2);
    auto* save = app.add_subcommand("save", "read a stored form ('-': standard input) and print it as form text");
    save->add_option("args", args, "[PACKAGE] FORM; without PACKAGE, the installed packages")->required()->expected(1, 2);
    auto* describe = app.add_subcommand("describe", "show a package's description, information and resources");
    describe->add_option("package", package, "package file, or the name of one installed with this host (velpak40)")->required();
    auto* bitmap = app.add_subcommand("bitmap", "write a bitmap resource as .bmp or .png");
    bitmap->add_option("package", package, "package file, or the name of one installed with this host (velpak40)")->required();
    bitmap->add_option("name", name, "bitmap name")->required();
    bitmap->add_option("out", out, "output file (.bmp or .png)")
        ->required()
        ->check(CLI::Validator(
            [](const std::string& file) {
                const bool bmp = file.size() > 4 && Vcl::SameText(std::string_view(file).substr(file.size() - 4), ".bmp");
                return IsPng(file) || bmp ? std::string() : "the output must end in .png or .bmp: " + file;
            },
            "FILE.png|FILE.bmp"));
    bitmap->add_option("--scale", scale, "enlarge each pixel to N x N")->default_val(1)->check(CLI::Range(1, 64));
    auto* resource = app.add_subcommand("resource", "write any resource's bytes to a file");
    resource->add_option("package", package, "package file, or the name of one installed with this host (velpak40)")->required();
    resource->add_option("type", type, "RCDATA, BITMAP, ICON or VERSION")->required();
    resource->add_option("name", name, "resource name")->required();
    resource->add_option("out", out, "output file")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }

    int status = 0;
    try {
        // A package by its name: one installed with this host (installed_package.h). Uninstall
        // takes the name of a file that is gone too.
        if (!package.empty()) package = VclHost::PackageFileNamed(package, !*uninstall);
        if ((*load || *save) && args.size() == 2) args[0] = VclHost::PackageFileNamed(args[0], true);
        if (*install) status = Install(package);
        if (*uninstall) status = Uninstall(package);
        if (*palette) status = Palette();
        if (*create) status = New(args);
        if (*load) status = Load(args, false);
        if (*save) status = Load(args, true);
        if (*describe) status = Describe(package);
        if (*bitmap) status = Bitmap(package, name, out, scale);
        if (*resource) status = Resource(package, type, name, out);
    } catch (const EUsage& e) {
        std::cerr << "vclhost: " << Tools::ForTerminal(e.what()) << "\nRun with --help for more information.\n";
        return 2;
    } catch (const std::exception& e) {
        std::cout.flush();
        Report(e.what());
        return 1;
    }
    if (!std::cout.flush()) {
        std::cerr << "vclhost: cannot write standard output: " << std::strerror(errno) << "\n";
        return 1;
    }
    return status;
}
