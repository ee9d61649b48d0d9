// SPDX-License-Identifier: MIT
// libFuzzer target for the form reader: any input either raises a filer error or yields
// components whose stored form reads back to the same text. Anything else (a crash, a sanitizer
// report, another exception, a round trip that differs) is a finding.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "des/component/register.h"
#include "vcl/classes.h"
#include "vcl/component.h"
#include "vcl/errors.h"
#include "vcl/forms.h"

namespace {

// A class with a string and a narrow integer property, so the reader's other value kinds are
// reached too.
class TNote : public Vcl::TComponent {
public:
    using TComponent::TComponent;
    const std::string& Text() const { return FText; }
    void SetText(const std::string& v) { FText = v; }
    std::int16_t Size() const { return FSize; }
    void SetSize(std::int16_t v) { FSize = v; }

private:
    std::string FText;
    std::int16_t FSize = 0;
};
constinit const Vcl::TPropInfo NoteProperties[] = {
    Vcl::Published<&TNote::Text, &TNote::SetText>("Text"),
    Vcl::Published<&TNote::Size, &TNote::SetSize>("Size"),
};
constinit const Vcl::TClassInfo TNoteInfo = Vcl::ClassInfo<TNote>("TNote", "notes", Vcl::TComponentInfo, NoteProperties);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = [] {
        Des::Register();
        Vcl::RegisterClass(TNoteInfo);
        return true;
    }();
    (void)registered;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<Vcl::TComponent> component;
    try {
        component.reset(Vcl::ReadComponent(text, nullptr));
    } catch (const Vcl::EFilerError& e) {
        if (e.Line() <= 0) std::abort();  // every error about form text names its line
        return 0;
    }
    const std::string stored = Vcl::WriteComponent(*component);
    std::unique_ptr<Vcl::TComponent> again(Vcl::ReadComponent(stored, nullptr));
    if (Vcl::WriteComponent(*again) != stored) std::abort();
    return 0;
}
