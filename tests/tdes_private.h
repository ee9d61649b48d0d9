// SPDX-License-Identifier: MIT
// The means of tdes_inspector_*.cpp to reach TDES's private members; included by those files
// only. The names in an explicit instantiation are not access-checked, so instantiating Reach with
// a private member's address is allowed; the instantiation defines the friend function
// Address(tag), which hands that address on. Everything here is local to the including file.
#pragma once

#include "tests/tdes_inspector.h"

namespace Des {
namespace {

template <class Tag, typename Tag::Type Member>
struct Reach {
    friend typename Tag::Type Address(Tag) noexcept { return Member; }
};

// TDES_PRIVATE(member, type): the tag memberTag, whose Address gives &TDES::member as `type`.
#define TDES_PRIVATE(member, ...)                  \
    struct member##Tag {                           \
        using Type = __VA_ARGS__;                  \
        friend Type Address(member##Tag) noexcept; \
    };                                             \
    template struct Reach<member##Tag, &TDES::member>

}  // namespace
}  // namespace Des
