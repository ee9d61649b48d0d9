// SPDX-License-Identifier: MIT
#include <string_view>

#include "vcl/classes.h"
#include "vcl/component.h"
#include "vcl/errors.h"
#include "vcl/form_parser.h"
#include "vcl/forms.h"
#include "vcl/sysutils.h"

namespace Vcl {

namespace {

// A byte string as the reader reads it: printable ASCII quoted, other bytes as #nn codes.
std::string Quoted(std::string_view value) {
    if (value.empty()) return "''";
    std::string out;
    bool open = false;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        const bool printable = byte >= 0x20 && byte <= 0x7E;
        if (printable != open) {
            out.push_back('\'');
            open = printable;
        }
        if (!printable) {
            out.push_back('#');
            out.append(std::to_string(byte));
        } else {
            out.push_back(c);
            if (c == '\'') out.push_back(c);
        }
    }
    if (open) out.push_back('\'');
    return out;
}

std::string ValueText(const TPropInfo& prop, const TPropValue& value) {
    switch (prop.Kind) {
    case TTypeKind::String: return Quoted(std::get<std::string>(value));
    case TTypeKind::Integer: return std::to_string(std::get<std::int64_t>(value));
    case TTypeKind::Enumeration: {
        const std::int64_t ordinal = std::get<std::int64_t>(value);
        const std::string_view name = prop.Enum->NameOf(ordinal);
        // An ordinal without a name cannot be read back; write what it is so the reader refuses it.
        return name.empty() ? std::to_string(ordinal) : std::string(name);
    }
    }
    return {};
}

void Write(const TComponent& component, int depth, std::string& out) {
    // What the reader would refuse is not written either.
    if (depth >= MaxFormDepth)
        throw EFilerError("cannot store components nested more than " + std::to_string(MaxFormDepth) + " deep");
    const TClassInfo* info = ClassInfoOf(component);
    if (info == nullptr)
        throw EFilerError("cannot store component " + (component.Name().empty() ? "(unnamed)" : ForMessage(component.Name())) +
                          ": its class is not registered");
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    out.append(indent).append("object ");
    if (!component.Name().empty()) out.append(component.Name()).append(": ");
    out.append(info->Name).append("\n");
    for (const TPropInfo* prop : info->Properties()) {
        if (!prop->Stored) continue;
        const TPropValue value = prop->Get(component);
        if (prop->Default && std::get<std::int64_t>(value) == *prop->Default) continue;
        out.append(indent).append("  ").append(prop->Name).append(" = ").append(ValueText(*prop, value)).append("\n");
    }
    for (int i = 0; i < component.ComponentCount(); ++i) Write(*component.Components(i), depth + 1, out);
    out.append(indent).append("end\n");
}

}  // namespace

std::string PropertyValueText(const TPropInfo& prop, const TComponent& component) {
    return ValueText(prop, prop.Get(component));
}

std::string WriteComponent(const TComponent& component) {
    std::string out;
    Write(component, 0, out);
    return out;
}

}  // namespace Vcl
