// SPDX-License-Identifier: MIT
// Type information: what a host knows of a component class and of an enumeration without knowing
// the class. A class is described by one static TClassInfo: its name, unit, parent and the
// published properties it adds; the full list is walked base-first. Properties are declared from
// a getter and a setter; enumerations are their names in ordinal order.
//
//   enum TMode : std::uint8_t { mdFast, mdSafe };
//   class TPump : public Vcl::TComponent { ... TMode Mode() const; void SetMode(TMode); };
//
//   constexpr std::string_view ModeNames[] = {"mdFast", "mdSafe"};
//   const Vcl::TEnumInfo TModeInfo = Vcl::EnumInfo<TMode>("TMode", ModeNames);
//   const Vcl::TPropInfo PumpProperties[] = {
//       Vcl::Published<&TPump::Mode, &TPump::SetMode>("Mode", TModeInfo),
//   };
//   const Vcl::TClassInfo TPumpInfo =
//       Vcl::ClassInfo<TPump>("TPump", "pumps", Vcl::TComponentInfo, PumpProperties);
//
//   TPumpInfo.Properties()          // Name, Tag, Mode
//   TModeInfo.NameOf(1)             // "mdSafe"
//   TModeInfo.ValueOf("MDFAST")     // 0 (names compare without regard to case)
#pragma once

#include "vcl/requires_cxx20.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include "vcl/export.h"

namespace Vcl {

class TComponent;

enum class TTypeKind : std::uint8_t { Integer, Enumeration, String };

// An enumeration: its values are the ordinals MinValue..MaxValue, named Names[ordinal - MinValue].
struct VARO_VCL_API TEnumInfo {
    std::string_view Name;
    std::size_t StorageSize;  // bytes of the stored value
    bool IsUnsigned;
    int MinValue;
    int MaxValue;
    std::span<const std::string_view> Names;

    // The name of an ordinal; empty when out of range.
    std::string_view NameOf(std::int64_t ordinal) const noexcept;
    // The ordinal of a name, compared without regard to ASCII case.
    std::optional<int> ValueOf(std::string_view name) const noexcept;
};

// The type information of enumeration E, whose values are 0, 1, ... named by `names`.
template <class E>
constexpr TEnumInfo EnumInfo(std::string_view name, std::span<const std::string_view> names) {
    static_assert(std::is_enum_v<E>);
    using U = std::underlying_type_t<E>;
    return {name, sizeof(U), std::is_unsigned_v<U>, 0, static_cast<int>(names.size()) - 1, names};
}

// Ordinal properties (integers, enumerations) carry their value as an integer; strings as text.
using TPropValue = std::variant<std::int64_t, std::string>;

// One published property.
struct VARO_VCL_API TPropInfo {
    std::string_view Name;
    TTypeKind Kind;
    const TEnumInfo* Enum;  // for Kind == Enumeration
    std::int64_t MinValue;  // for Kind == Integer: the range of the property's type
    std::int64_t MaxValue;
    bool Stored;                          // written when a component is stored
    std::optional<std::int64_t> Default;  // an ordinal equal to it is not written
    TPropValue (*Get)(const TComponent&);
    // Writes a value of the property's kind and range; Set checks both first.
    void (*Setter)(TComponent&, const TPropValue&);

    // Whether the property can hold `value`: of its kind and, for an ordinal, inside its range
    // (for an enumeration, an ordinal that has a name).
    constexpr bool Accepts(const TPropValue& value) const noexcept {
        if (Kind == TTypeKind::String) return std::holds_alternative<std::string>(value);
        const std::int64_t* ordinal = std::get_if<std::int64_t>(&value);
        if (ordinal == nullptr) return false;
        if (Kind == TTypeKind::Enumeration) return *ordinal >= Enum->MinValue && *ordinal <= Enum->MaxValue;
        return *ordinal >= MinValue && *ordinal <= MaxValue;
    }
    // Sets the property of `component`; a value it cannot hold (Accepts) is ignored, so that no
    // value outside the property's type is ever in force.
    void Set(TComponent& component, const TPropValue& value) const {
        if (Accepts(value)) Setter(component, value);
    }

    // A copy that is never written (its value is stored elsewhere, or not at all).
    constexpr TPropInfo NotStored() const {
        TPropInfo p = *this;
        p.Stored = false;
        return p;
    }
    // A copy that is written only when its value differs from `value`; for ordinal properties
    // only (in a constinit table, asking it of a string property does not compile).
    constexpr TPropInfo WithDefault(std::int64_t value) const {
        if (Kind == TTypeKind::String) throw std::logic_error("a string property has no ordinal default");
        TPropInfo p = *this;
        p.Default = value;
        return p;
    }
};

// A component class.
struct VARO_VCL_API TClassInfo {
    std::string_view Name;
    std::string_view UnitName;
    const TClassInfo* Parent;  // nullptr for TComponent
    std::span<const TPropInfo> OwnProperties;
    const std::type_info* Type;
    TComponent* (*Create)(TComponent* owner);

    // Every published property, those of the ancestors first, each class's in declaration order.
    std::vector<const TPropInfo*> Properties() const;
    // A published property by name (without regard to case), or nullptr.
    const TPropInfo* FindProperty(std::string_view name) const noexcept;
    bool InheritsFrom(const TClassInfo& ancestor) const noexcept;
};

namespace detail {

template <class>
struct GetterTraits;
template <class C, class R>
struct GetterTraits<R (C::*)() const> {
    using Class = C;
    using Value = std::remove_cvref_t<R>;
};
template <class C, class R>
struct GetterTraits<R (C::*)() const noexcept> : GetterTraits<R (C::*)() const> {};

template <auto Getter, auto Setter>
struct Accessors {
    using Class = typename GetterTraits<decltype(Getter)>::Class;
    using Value = typename GetterTraits<decltype(Getter)>::Value;

    // The host hands over only components of the class whose type information holds this
    // property, so the downcast is safe.
    static TPropValue Get(const TComponent& c) {
        const Value value = (static_cast<const Class&>(c).*Getter)();
        if constexpr (std::is_same_v<Value, std::string>)
            return value;
        else
            return static_cast<std::int64_t>(value);
    }
    static void Set(TComponent& c, const TPropValue& v) {
        Class& object = static_cast<Class&>(c);
        if constexpr (std::is_same_v<Value, std::string>)
            (object.*Setter)(std::get<std::string>(v));
        else
            (object.*Setter)(static_cast<Value>(std::get<std::int64_t>(v)));
    }
};

}  // namespace detail

// A published enumeration property read by `Getter` and written by `Setter`.
template <auto Getter, auto Setter>
constexpr TPropInfo Published(std::string_view name, const TEnumInfo& type) {
    using A = detail::Accessors<Getter, Setter>;
    static_assert(std::is_enum_v<typename A::Value>, "an enumeration property needs an enumeration type");
    return {name, TTypeKind::Enumeration, &type, 0, 0, true, std::nullopt, &A::Get, &A::Set};
}

// A published integer or string property read by `Getter` and written by `Setter`.
template <auto Getter, auto Setter>
constexpr TPropInfo Published(std::string_view name) {
    using A = detail::Accessors<Getter, Setter>;
    using V = typename A::Value;
    if constexpr (std::is_same_v<V, std::string>) {
        return {name, TTypeKind::String, nullptr, 0, 0, true, std::nullopt, &A::Get, &A::Set};
    } else {
        static_assert(std::is_integral_v<V> && sizeof(V) <= sizeof(std::int64_t) &&
                          !(std::is_unsigned_v<V> && sizeof(V) == sizeof(std::int64_t)),
                      "an integer property needs an integer type that fits in 64 signed bits");
        return {name, TTypeKind::Integer, nullptr, std::numeric_limits<V>::min(), std::numeric_limits<V>::max(),
                true, std::nullopt, &A::Get, &A::Set};
    }
}

// The type information of component class T (which must take an owner in its constructor).
template <class T>
constexpr TClassInfo ClassInfo(std::string_view name, std::string_view unit, const TClassInfo& parent,
                     std::span<const TPropInfo> properties) {
    return {name, unit, &parent, properties, &typeid(T),
            [](TComponent* owner) -> TComponent* { return new T(owner); }};
}

// TComponent's own: Name (held by a stored form's object header, so not written as a property)
// and Tag (written when not 0).
VARO_VCL_API extern const TClassInfo TComponentInfo;

}  // namespace Vcl
