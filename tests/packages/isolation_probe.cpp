// SPDX-License-Identifier: MIT
// Loads the packages named on the command line into one process, in that order and with
// RTLD_GLOBAL (the setting most likely to let one package bind to another's symbols), installs each
// into its own runtime and stores a TDES through that runtime. Prints what it did; exits 1 when a
// runtime's palette or stored form is not what its own package alone would give.
//
//   isolation_probe velpak40.so libvcl40.so VCL40 velpak35.so libVCL35.so VCL35
#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/component.h"
#include "vcl/typinfo.h"

namespace {

using TPaletteClasses = std::vector<const Vcl::TClassInfo*>(std::string_view);
using TWriteComponent = std::string(const Vcl::TComponent&);

bool Probe(const char* package, const char* runtime, const char* version) {
    void* module = dlopen(package, RTLD_NOW | RTLD_GLOBAL);
    if (module == nullptr) {
        std::printf("%s: %s\n", package, dlerror());
        return false;
    }
    void* vcl = dlopen(runtime, RTLD_NOW | RTLD_NOLOAD);
    auto* initialize = reinterpret_cast<void (*)()>(dlsym(module, "Initialize"));
    auto* reg = reinterpret_cast<void (*)()>(dlsym(module, "_ZN3Des8RegisterEv"));
    auto* info = static_cast<const Vcl::TClassInfo*>(dlsym(module, "_ZN3Des8TDESInfoE"));
    auto* palette = reinterpret_cast<TPaletteClasses*>(
        dlvsym(vcl, "_ZN3Vcl14PaletteClassesESt17basic_string_viewIcSt11char_traitsIcEE", version));
    auto* write = reinterpret_cast<TWriteComponent*>(dlvsym(vcl, "_ZN3Vcl14WriteComponentB5cxx11ERKNS_10TComponentE", version));
    if (!vcl || !initialize || !reg || !info || !palette || !write) {
        std::printf("%s: missing entry points\n", package);
        return false;
    }
    initialize();
    reg();
    const auto classes = palette("Crypto");
    std::printf("%s: palette of %s holds %zu class(es)\n", package, runtime, classes.size());
    if (classes.size() != 1 || classes[0] != info) return false;

    std::unique_ptr<Vcl::TComponent> des(info->Create(nullptr));
    // Through the type information only: this probe links no runtime.
    for (const Vcl::TPropInfo& p : info->OwnProperties)
        if (std::string_view(p.Name) == "CipherMode") p.Set(*des, std::int64_t{3});
    for (const Vcl::TPropInfo& p : info->Parent->OwnProperties)
        if (std::string_view(p.Name) == "Name") p.Set(*des, std::string("DES1"));
    const std::string form = write(*des);
    std::printf("%s", form.c_str());
    return form == "object DES1: TDES\n  CipherMode = OFB\n  StringMode = smEncode\nend\n";
}

}  // namespace

int main(int argc, char** argv) {
    bool ok = argc > 1 && (argc - 1) % 3 == 0;
    for (int i = 1; ok && i + 2 < argc; i += 3) ok = Probe(argv[i], argv[i + 1], argv[i + 2]);
    return ok ? 0 : 1;
}
