// SPDX-License-Identifier: MIT
// velpak35 also offers the unit's constant tables to applications. This header is included ahead
// of every source of the package, so the tables are declared with default visibility wherever
// they are seen; unit_tables.cpp makes sure that each one is emitted.
#pragma once

#pragma GCC visibility push(default)
#include "des/engine/tables.h"
#pragma GCC visibility pop
