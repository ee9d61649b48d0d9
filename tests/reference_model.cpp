// SPDX-License-Identifier: MIT
#include "tests/reference_model.h"

#include "des/engine/tables.h"

namespace RefModel {

namespace {

std::uint8_t GetBit(const std::uint8_t* area, unsigned k) { return (area[(k - 1) / 8] >> (7 - (k - 1) % 8)) & 1; }

void SetBit(std::uint8_t* area, unsigned k, std::uint8_t v) {
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> ((k - 1) % 8));
    if (v) area[(k - 1) / 8] |= mask;
    else area[(k - 1) / 8] &= static_cast<std::uint8_t>(~mask);
}

void Rotate(std::array<std::uint8_t, 28>& h) {
    const std::uint8_t first = h[0];
    for (int i = 0; i < 27; ++i) h[i] = h[i + 1];
    h[27] = first;
}

void Xor(Block& a, const Block& b) {
    for (int i = 0; i < 8; ++i) a[i] ^= b[i];
}

}  // namespace

void Model::SetKey(const Block& key) {
    for (unsigned i = 1; i <= 28; ++i) {
        c[i - 1] = GetBit(key.data(), Des::PC1[i - 1]);
        d[i - 1] = GetBit(key.data(), Des::PC1[i + 28 - 1]);
    }
    for (unsigned n = 1; n <= 16; ++n) {
        for (unsigned s = 0; s < Des::SHIFTS[n - 1]; ++s) {
            Rotate(c);
            Rotate(d);
        }
        for (unsigned k = 1; k <= 48; ++k) {
            const unsigned t = Des::PC2[k - 1];
            subkeys[n - 1][k - 1] = t <= 28 ? c[t - 1] : d[t - 28 - 1];
        }
    }
    key_set = true;
}

void Model::F(const Bits48& k) {
    std::uint8_t expanded[48];
    for (unsigned i = 1; i <= 48; ++i) expanded[i - 1] = r[Des::E[i - 1] - 1] ^ k[i - 1];
    std::uint8_t sbox_out[32];
    for (unsigned s = 1; s <= 8; ++s) {
        const std::uint8_t* b = &expanded[6 * s - 6];
        const unsigned row = 2 * b[0] + b[5];
        const unsigned col = 8 * b[1] + 4 * b[2] + 2 * b[3] + b[4];
        const unsigned v = Des::SBOX[64 * (s - 1) + 16 * row + col];
        for (unsigned j = 0; j < 4; ++j) sbox_out[4 * s - 4 + j] = (v >> (3 - j)) & 1;
    }
    for (unsigned j = 1; j <= 32; ++j) round_out[j - 1] = sbox_out[Des::P[j - 1] - 1];
}

void Model::Cipher(bool decrypt) {
    for (unsigned i = 1; i <= 64; ++i) in_bits[i - 1] = GetBit(block.data(), i);
    for (unsigned i = 1; i <= 64; ++i) {
        const std::uint8_t v = in_bits[Des::IP[i - 1] - 1];
        if (i <= 32) l[i - 1] = v;
        else r[i - 32 - 1] = v;
    }
    for (unsigned n = 1; n <= 16; ++n) {
        F(subkeys[decrypt ? 16 - n : n - 1]);
        for (unsigned j = 0; j < 32; ++j) round_out[j] ^= l[j];
        l = r;
        r = round_out;
    }
    for (unsigned i = 1; i <= 64; ++i) {
        const unsigned t = Des::IP_INV[i - 1];
        out_bits[i - 1] = t <= 32 ? r[t - 1] : l[t - 32 - 1];
    }
    for (unsigned i = 1; i <= 64; ++i) SetBit(block.data(), i, out_bits[i - 1]);
}

void Model::Encipher() { Cipher(false); }
void Model::Decipher() { Cipher(true); }

void Model::EncryptStep() {
    switch (mode) {
    case Mode::CBC: Xor(block, iv); Encipher(); iv = block; break;
    case Mode::ECB: Encipher(); break;
    case Mode::CFB: save_block = block; block = iv; Encipher(); iv = block; block = save_block; Xor(block, iv); iv = block; break;
    case Mode::OFB: save_block = block; block = iv; Encipher(); iv = block; block = save_block; Xor(block, iv); break;
    }
}

void Model::DecryptStep() {
    switch (mode) {
    case Mode::CBC: save_block = block; Decipher(); Xor(block, iv); iv = save_block; break;
    case Mode::ECB: Decipher(); break;
    case Mode::CFB: save_block = block; block = iv; Encipher(); iv = block; block = save_block; Xor(block, iv); iv = save_block; break;
    case Mode::OFB: EncryptStep(); break;
    }
}

}  // namespace RefModel
