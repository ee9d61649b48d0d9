// vclhost: a small host for component packages, built once per framework build (vclhost40 on
// vcl40, vclhost35 on VCL35), so that each package has its host.
//
//   vclhost40 install ./velpak40.so                 palette pages and their components
//   vclhost40 describe ./velpak40.so                description, package information, resources
//   vclhost40 new ./velpak40.so TDES DES1           a new component's stored form
//   vclhost40 load ./velpak40.so form.txt           a stored form's component and its properties
//   vclhost40 bitmap ./velpak40.so TDES tdes.png    a palette bitmap as .bmp, or .png (--scale N)
//   vclhost40 resource ./velpak35.so ICON MAINICON mainicon.ico     any resource's bytes
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "png_writer.h"
#include "vcl/bitmap.h"
#include "vcl/classes.h"
#include "vcl/component.h"
#include "vcl/forms.h"
#include "vcl/packages.h"
#include "vcl/stream.h"
#include "vcl/version_info.h"

namespace {

// A package loaded for the length of one command.
class TLoadedPackage {
public:
    TLoadedPackage(const std::string& file, Vcl::TLoadMode mode) : FModule(Vcl::LoadPackage(file, mode)) {}
    ~TLoadedPackage() { Vcl::UnloadPackage(FModule); }
    TLoadedPackage(const TLoadedPackage&) = delete;
    TLoadedPackage& operator=(const TLoadedPackage&) = delete;
    Vcl::HModule Module() const { return FModule; }

private:
    Vcl::HModule FModule;
};

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& w : words) text += (text.empty() ? "" : ", ") + w;
    return text;
}

std::string ReadText(const std::string& file) {
    std::ostringstream text;
    if (file == "-") {
        text << std::cin.rdbuf();
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + file);
        text << in.rdbuf();
    }
    return text.str();
}

void WriteBytes(const std::string& file, std::span<const std::uint8_t> bytes) {
    // Unbuffered: a failed write raises here, not later in a destructor that cannot report it.
    Vcl::TFileStream(file, Vcl::fmCreate).WriteBuffer(bytes);
}

void Install(const std::string& package) {
    TLoadedPackage p(package, Vcl::TLoadMode::DesignTime);
    for (const std::string& page : Vcl::PalettePages()) {
        std::cout << "page " << page << ":\n";
        for (const Vcl::TClassInfo* info : Vcl::PaletteClasses(page))
            std::cout << "  " << info->Name << " (unit " << info->UnitName << ")\n";
    }
}

void Describe(const std::string& package) {
    TLoadedPackage p(package, Vcl::TLoadMode::RunTime);
    const Vcl::TPackageInfo info = Vcl::GetPackageInfo(p.Module());
    std::cout << "package:     " << info.Name << "\n"
              << "description: " << Vcl::GetPackageDescription(p.Module()) << "\n"
              << "requires:    " << Joined(info.Requires) << "\n"
              << "contains:    " << Joined(info.Contains) << "\n"
              << "flags:       " << Joined(info.Flags) << "\n";
    if (auto bmp = Vcl::ParseBitmap(Vcl::FindResource(p.Module(), "BITMAP", "TDES")))
        std::cout << "bitmap TDES: " << bmp->Width << " x " << bmp->Height << ", " << bmp->BitsPerPixel
                  << " bits per pixel, " << bmp->Palette.size() << " colours\n";
    if (auto icon = Vcl::ParseIcon(Vcl::FindResource(p.Module(), "ICON", "MAINICON")))
        std::cout << "icon MAINICON: " << icon->Width << " x " << icon->Height << ", " << icon->Colours << " colours\n";
    if (auto version = Vcl::ParseVersionInfo(Vcl::FindResource(p.Module(), "VERSION", "1"))) {
        std::cout << "version:     file " << Vcl::VersionText(version->FileVersion) << ", product "
                  << Vcl::VersionText(version->ProductVersion) << "\n";
        for (const auto& [key, value] : version->Strings) std::cout << "  " << key << " = '" << value << "'\n";
    }
}

void New(const std::string& package, const std::string& class_name, const std::string& name) {
    TLoadedPackage p(package, Vcl::TLoadMode::DesignTime);
    std::unique_ptr<Vcl::TComponent> c(Vcl::CreateComponent(class_name, nullptr));
    c->SetName(name);
    std::cout << Vcl::WriteComponent(*c);
}

void PrintProperties(const Vcl::TComponent& c, int depth) {
    const Vcl::TClassInfo& info = *Vcl::ClassInfoOf(c);
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    std::cout << indent << (c.Name().empty() ? "(unnamed)" : c.Name()) << ": " << info.Name << " (unit "
              << info.UnitName << ")\n";
    for (const Vcl::TPropInfo* prop : info.Properties())
        std::cout << indent << "  " << prop->Name << " = " << Vcl::PropertyValueText(*prop, c) << "\n";
    for (int i = 0; i < c.ComponentCount(); ++i) PrintProperties(*c.Components(i), depth + 1);
}

void Load(const std::string& package, const std::string& form) {
    TLoadedPackage p(package, Vcl::TLoadMode::DesignTime);
    std::unique_ptr<Vcl::TComponent> c(Vcl::ReadComponent(ReadText(form), nullptr));
    PrintProperties(*c, 0);
}

void Bitmap(const std::string& package, const std::string& name, const std::string& out, int scale) {
    TLoadedPackage p(package, Vcl::TLoadMode::RunTime);
    const auto bytes = Vcl::FindResource(p.Module(), "BITMAP", name);
    const auto bmp = Vcl::ParseBitmap(bytes);
    if (!bmp) throw std::runtime_error("the package has no bitmap " + name);
    if (out.size() > 4 && out.substr(out.size() - 4) == ".png")
        VclHost::WritePng(*bmp, scale, out);
    else
        WriteBytes(out, bytes);
    std::cout << "wrote " << out << " (" << bmp->Width << " x " << bmp->Height << ", " << bmp->BitsPerPixel
              << " bits per pixel)\n";
}

void Resource(const std::string& package, const std::string& type, const std::string& name, const std::string& out) {
    TLoadedPackage p(package, Vcl::TLoadMode::RunTime);
    const auto bytes = Vcl::FindResource(p.Module(), type, name);
    if (bytes.empty()) throw std::runtime_error("the package has no resource " + type + " " + name);
    WriteBytes(out, bytes);
    std::cout << "wrote " << out << " (" << bytes.size() << " bytes)\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string host = std::string("vclhost on ") + Vcl::RuntimePackageName();
    CLI::App app{"A small host for component packages (" + host + ")"};
    app.require_subcommand(1);
    std::string package, class_name, name, form, out, type;
    int scale = 1;

    auto* install = app.add_subcommand("install", "load a package at design time; list the palette");
    install->add_option("package", package, "package file")->required();
    auto* describe = app.add_subcommand("describe", "show a package's description, information and resources");
    describe->add_option("package", package, "package file")->required();
    auto* create = app.add_subcommand("new", "create a component and print its stored form");
    create->add_option("package", package, "package file")->required();
    create->add_option("class", class_name, "class name")->required();
    create->add_option("name", name, "component name")->default_val("");
    auto* load = app.add_subcommand("load", "read a stored form ('-': standard input) and print its properties");
    load->add_option("package", package, "package file")->required();
    load->add_option("form", form, "form file")->required();
    auto* bitmap = app.add_subcommand("bitmap", "write a bitmap resource as .bmp or .png");
    bitmap->add_option("package", package, "package file")->required();
    bitmap->add_option("name", name, "bitmap name")->required();
    bitmap->add_option("out", out, "output file (.bmp or .png)")->required();
    bitmap->add_option("--scale", scale, "enlarge each pixel (PNG only)")->default_val(1)->check(CLI::Range(1, 64));
    auto* resource = app.add_subcommand("resource", "write any resource's bytes to a file");
    resource->add_option("package", package, "package file")->required();
    resource->add_option("type", type, "RCDATA, BITMAP, ICON or VERSION")->required();
    resource->add_option("name", name, "resource name")->required();
    resource->add_option("out", out, "output file")->required();
    CLI11_PARSE(app, argc, argv);

    try {
        if (*install) Install(package);
        if (*describe) Describe(package);
        if (*create) New(package, class_name, name);
        if (*load) Load(package, form);
        if (*bitmap) Bitmap(package, name, out, scale);
        if (*resource) Resource(package, type, name, out);
    } catch (const std::exception& e) {
        std::cerr << "vclhost: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
