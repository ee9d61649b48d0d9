// SPDX-License-Identifier: MIT
// Emits each of the unit's constant tables in velpak35, under its own name (Des::IP, ...), so
// that the package exports it.
#include "des/engine/tables.h"

namespace {

[[gnu::used]] const void* const kExportedTables[] = {
    &Des::IP, &Des::IP_INV, &Des::E, &Des::P, &Des::PC1, &Des::PC2, &Des::SHIFTS, &Des::SBOX,
};

}  // namespace
