// SPDX-License-Identifier: MIT
// Read first by every public header of the component framework (vcl/): a program compiled for an older
// C++ learns why at once, instead of failing later on a concept, std::span or a defaulted ==.
#pragma once

#if __cplusplus < 202002L
#error "Varo DES needs C++20: compile with -std=c++20 or later (with CMake, find_package(VaroDES) sets it)"
#endif
