// SPDX-License-Identifier: MIT
// A plain bit-by-bit model of the DES component's cipher core, written straight from the
// description of the primitive and the modes: one byte per bit, every permutation one entry at a
// time, every intermediate value in a field. It is slow on purpose and shares no code with the
// component except the FIPS tables.
#pragma once

#include <array>
#include <cstdint>

namespace RefModel {

using Bits48 = std::array<std::uint8_t, 48>;
using Block = std::array<std::uint8_t, 8>;

enum class Mode { CBC, ECB, CFB, OFB };

struct Model {
    bool key_set = false;
    bool iv_set = false;
    Block iv{};
    Block save_block{};
    std::array<Bits48, 16> subkeys{};
    std::array<std::uint8_t, 28> c{}, d{};
    std::array<std::uint8_t, 64> in_bits{}, out_bits{};
    std::array<std::uint8_t, 32> l{}, r{}, round_out{};
    Block block{};
    Mode mode = Mode::CBC;

    void SetKey(const Block& key);
    void Encipher();
    void Decipher();
    void EncryptStep();
    void DecryptStep();
    void LoadIV(const Block& value) { iv = value; iv_set = true; }
    void F(const Bits48& k);  // f(r, k) into round_out

private:
    void Cipher(bool decrypt);
};

}  // namespace RefModel
