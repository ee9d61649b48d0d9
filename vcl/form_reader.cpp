// SPDX-License-Identifier: MIT
#include <algorithm>
#include <memory>
#include <vector>

#include "vcl/classes.h"
#include "vcl/component.h"
#include "vcl/errors.h"
#include "vcl/form_parser.h"
#include "vcl/forms.h"
#include "vcl/sysutils.h"

namespace Vcl {

namespace {

std::string KindName(TTypeKind kind) {
    switch (kind) {
    case TTypeKind::Integer: return "an integer";
    case TTypeKind::Enumeration: return "an enumeration name";
    case TTypeKind::String: return "a string";
    }
    return "?";
}

// The stored value converted for the property, after every check the property's type asks for.
TPropValue Convert(const TClassInfo& info, const TPropInfo& prop, const TFormProperty& stored) {
    const TFormValue& v = stored.Value;
    const std::string where = "property " + std::string(info.Name) + "." + std::string(prop.Name);
    const bool fits = (prop.Kind == TTypeKind::String && v.Kind == TFormValue::String) ||
                      (prop.Kind == TTypeKind::Integer && v.Kind == TFormValue::Integer) ||
                      (prop.Kind == TTypeKind::Enumeration && v.Kind == TFormValue::Identifier);
    if (!fits) throw EReadError(where + " needs " + KindName(prop.Kind), stored.Line);
    switch (prop.Kind) {
    case TTypeKind::String: return v.Text;
    case TTypeKind::Integer:
        if (v.Number < prop.MinValue || v.Number > prop.MaxValue)
            throw EReadError(where + ": " + ForMessage(v.Text) + " is out of range", stored.Line);
        return v.Number;
    case TTypeKind::Enumeration:
        if (const auto ordinal = prop.Enum->ValueOf(v.Text)) return std::int64_t{*ordinal};
        throw EReadError("invalid enumeration name '" + ForMessage(v.Text) + "' for type " + std::string(prop.Enum->Name), stored.Line);
    }
    return {};
}

// Creates the object's component with `owner`, sets its name and properties, then does the same
// for the objects it owns. The new component is owned by `owner` as soon as it exists, so a
// failure below frees it with its owner; for the root the caller holds it.
TComponent* Bind(const TFormObject& object, TComponent* owner) {
    const TClassInfo* info = FindClass(object.ClassName);
    if (info == nullptr) throw EClassNotFound("class " + ForMessage(object.ClassName) + " not found", object.Line);

    std::unique_ptr<TComponent> component(info->Create(owner));
    try {
        component->SetName(object.ObjectName);  // a name in use among its siblings raises
    } catch (const EComponentError& e) {
        throw EReadError(e.what(), object.Line);
    }
    std::vector<const TPropInfo*> seen;
    for (const TFormProperty& stored : object.Properties) {
        const TPropInfo* prop = info->FindProperty(stored.Name);
        if (prop == nullptr)
            throw EReadError("property " + ForMessage(stored.Name) + " does not exist in class " + std::string(info->Name), stored.Line);
        if (!prop->Stored)
            throw EReadError("property " + std::string(prop->Name) + " is not stored in forms", stored.Line);
        if (std::find(seen.begin(), seen.end(), prop) != seen.end())
            throw EReadError("property " + std::string(prop->Name) + " given twice", stored.Line);
        seen.push_back(prop);
        prop->Set(*component, Convert(*info, *prop, stored));
    }
    for (const TFormObject& child : object.Children) Bind(child, component.get());
    return component.release();
}

}  // namespace

TComponent* ReadComponent(std::string_view text, TComponent* owner) { return Bind(ParseForm(text), owner); }

}  // namespace Vcl
