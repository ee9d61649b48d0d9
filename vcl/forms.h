// SPDX-License-Identifier: MIT
// Components stored as text, in the framework's form format:
//
//   object DES1: TDES
//     CipherMode = OFB
//     StringMode = smNormal
//   end
//
// The writer walks the type information: every stored property, base class first, enumeration
// values by name, then the owned components as nested objects. The reader parses the text into a
// tree (form_parser.h), then binds it through the type information of registered classes; a
// round trip gives the same text byte for byte.
//
//   std::string text = Vcl::WriteComponent(des);
//   std::unique_ptr<Vcl::TComponent> copy(Vcl::ReadComponent(text, nullptr));
#pragma once

#include "vcl/requires_cxx20.h"

#include <string>
#include <string_view>

#include "vcl/export.h"

namespace Vcl {

class TComponent;
struct TPropInfo;

// The component and those it owns as form text (lines end in '\n'). Raises EFilerError when the
// class of a component to write is not registered.
VARO_VCL_API std::string WriteComponent(const TComponent& component);

// The value of one property of `component` as form text writes it: strings quoted with #nn codes
// for other bytes, integers in decimal, enumerations by name.
VARO_VCL_API std::string PropertyValueText(const TPropInfo& prop, const TComponent& component);

// A new component, and those it owns, created from form text with `owner` as its owner. Raises
// EParserError for malformed text, EClassNotFound for an unknown class and EReadError for an
// unknown or unstored property (Name is the object header's), a value of the wrong kind, an unknown
// enumeration name, a number out of range, a property given twice or a component name already in
// use; each message names the line. A text longer than MaxFormTextSize (8 MiB) or with more than
// MaxFormObjects (100,000) objects raises EParserError before any component is created (limits in
// form_parser.h). Reading takes time linear in the size of the text.
// Nothing is left behind when it raises.
VARO_VCL_API TComponent* ReadComponent(std::string_view text, TComponent* owner);

}  // namespace Vcl
