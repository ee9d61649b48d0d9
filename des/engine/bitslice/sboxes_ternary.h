// SPDX-License-Identifier: MIT
// The eight DES S-boxes as circuits of three-input gates (any function of three inputs, one
// vpternlog each), for the AVX-512 engine: the published circuits of Y. Sovyn (2024), ordered
// by scripts/map-ternary-sboxes.py, which generates this file, so that each vpternlog overwrites
// an operand used for the last time where it can and the longest paths start first. Inner
// values are named by their truth table over a_j = r_j ^ k_j (lane x holds input x, a1 its top
// bit). Every box is checked against SBOX for all inputs and keys by the tests.
//
// Inputs r1..r6 are the six E-selected words of R, k1..k6 the round-key masks (each 0 or all
// ones) for them; the four results are XORed into o1..o4, o1 the first output bit. `G` supplies
// Ternary<T>(a, b, c), bit i of the result bit (4 a_i + 2 b_i + c_i) of T, and for the gates
// that need no third input (they keep their operands) And, Or, Xor and AndNot(a, b) = a & ~b.
#pragma once

namespace Des::detail::bitslice {

// 33 gates, of them 7 with no operand free to overwrite.
template <class G, class V>
inline void S1Ternary(V r1, V r2, V r3, V r4, V r5, V r6, V k1, V k2, V k3, V k4, V k5, V k6,
                      V& o1, V& o2, V& o3, V& o4) noexcept {
    const V a3 = G::Xor(r3, k3);
    const V a2 = G::Xor(r2, k2);
    const V a1 = G::Xor(r1, k1);
    const V a5 = G::Xor(r5, k5);
    const V a6 = G::Xor(r6, k6);
    const V a4 = G::Xor(r4, k4);
    const V x00FFFF00000000FF = G::template Ternary<0x61>(a1, a2, a3);
    const V x6699996666666699 = G::template Ternary<0x96>(x00FFFF00000000FF, a6, a5);
    const V x2222222277777777 = G::template Ternary<0x35>(a6, a5, a1);
    const V x77BB448877778844 = G::template Ternary<0xA6>(x6699996666666699, a5, a2);
    const V x7840B087787887B0 = G::template Ternary<0x29>(x77BB448877778844, x00FFFF00000000FF, a4);
    const V x0F220F220F770F77 = G::template Ternary<0x72>(x2222222277777777, a4, a3);
    const V x869D497A86E67619 = G::template Ternary<0xA3>(x0F220F220F770F77, x7840B087787887B0, x6699996666666699);
    const V xFFFFFFFF08080808 = G::template Ternary<0xAB>(x2222222277777777, a4, a1);
    o1 = G::Xor(o1, x869D497A86E67619);
    const V x0100040501010104 = G::template Ternary<0x01>(x869D497A86E67619, a4, a6);
    const V x6F69696F6F6F6F69 = G::template Ternary<0x79>(x6699996666666699, x00FFFF00000000FF, a4);
    const V xF005F005F005F005 = G::template Ternary<0xA1>(a4, a6, a3);
    const V x6F6900006F6F0000 = G::template Ternary<0xC0>(a2, x6F69696F6F6F6F69, a6);
    const V xF8D6B69768680720 = G::template Ternary<0xCA>(x6F69696F6F6F6F69, x7840B087787887B0, a1);
    const V x699DF99C699C699D = G::template Ternary<0xE9>(xF005F005F005F005, x6699996666666699, x00FFFF00000000FF);
    const V xFFFF6600FF00FFFF = G::template Ternary<0x6E>(x6699996666666699, x00FFFF00000000FF, a3);
    const V xB48CEDFCB4CF4B7C = G::template Ternary<0x6B>(x7840B087787887B0, xFFFF6600FF00FFFF, a5);
    const V x33CCCC33CCCCCC00 = G::template Ternary<0x86>(x00FFFF00000000FF, a5, a1);
    const V x20C8108920021C01 = G::template Ternary<0x81>(x77BB448877778844, a6, xB48CEDFCB4CF4B7C);
    const V x01FF04FAFF01FF04 = G::template Ternary<0x9E>(a1, a3, x0100040501010104);
    const V x07294D6D60600F28 = G::template Ternary<0xE6>(x0100040501010104, xFFFFFFFF08080808, xF8D6B69768680720);
    const V x917BE9066F81B478 = G::template Ternary<0xC6>(x6F6900006F6F0000, x01FF04FAFF01FF04, xB48CEDFCB4CF4B7C);
    const V xB0C7871B497826BD = G::template Ternary<0x9A>(x699DF99C699C699D, x33CCCC33CCCCCC00, xF8D6B69768680720);
    const V x27E9D492609F1F29 = G::template Ternary<0xE3>(xFFFF6600FF00FFFF, x07294D6D60600F28, x20C8108920021C01);
    o4 = G::Xor(o4, x917BE9066F81B478);
    o3 = G::Xor(o3, x27E9D492609F1F29);
    o2 = G::Xor(o2, xB0C7871B497826BD);
}

// 32 gates, of them 7 with no operand free to overwrite.
template <class G, class V>
inline void S2Ternary(V r1, V r2, V r3, V r4, V r5, V r6, V k1, V k2, V k3, V k4, V k5, V k6,
                      V& o1, V& o2, V& o3, V& o4) noexcept {
    const V a6 = G::Xor(r6, k6);
    const V a5 = G::Xor(r5, k5);
    const V a1 = G::Xor(r1, k1);
    const V a4 = G::Xor(r4, k4);
    const V a3 = G::Xor(r3, k3);
    const V a2 = G::Xor(r2, k2);
    const V x99999999DDDDDDDD = G::template Ternary<0x9D>(a1, a5, a6);
    const V x099009900DD00DD0 = G::template Ternary<0x60>(x99999999DDDDDDDD, a3, a4);
    const V x0000069F000002DF = G::template Ternary<0x21>(x099009900DD00DD0, a2, a4);
    const V x0055044000550000 = G::template Ternary<0x41>(x0000069F000002DF, a3, a6);
    const V xAA00AA55AA00AA55 = G::template Ternary<0xA1>(a3, a2, a6);
    const V x3C3C3C3CC3C3C3C3 = G::template Ternary<0x69>(a4, a1, a5);
    const V x3C3CC0C0C3C30C0C = G::template Ternary<0xC2>(x3C3C3C3CC3C3C3C3, a2, a5);
    const V x2200221155FF55AA = G::template Ternary<0x43>(xAA00AA55AA00AA55, a1, a5);
    const V xE196196E69C3A659 = G::template Ternary<0xC9>(x2200221155FF55AA, x3C3CC0C0C3C30C0C, x0055044000550000);
    const V x1E69E691AAAAAAAA = G::template Ternary<0x3A>(a1, xE196196E69C3A659, a6);
    o1 = G::Xor(o1, xE196196E69C3A659);
    const V x5CC5A22A5885A22A = G::template Ternary<0x86>(x099009900DD00DD0, a2, a6);
    const V x68F93C169346C3E9 = G::template Ternary<0xB4>(x3C3C3C3CC3C3C3C3, x5CC5A22A5885A22A, xAA00AA55AA00AA55);
    const V x5C4DC4D5D45C5DC4 = G::template Ternary<0x2B>(a6, xE196196E69C3A659, a5);
    const V x34B4073C471A61D2 = G::template Ternary<0x69>(x5C4DC4D5D45C5DC4, x68F93C169346C3E9, a2);
    const V x4CA142B0F820028A = G::template Ternary<0x68>(a4, x5CC5A22A5885A22A, x1E69E691AAAAAAAA);
    const V x7F666FFEE6BBB663 = G::template Ternary<0xB7>(xAA00AA55AA00AA55, x99999999DDDDDDDD, x68F93C169346C3E9);
    const V x1200202122101320 = G::template Ternary<0x21>(xE196196E69C3A659, a5, x4CA142B0F820028A);
    const V x6F028F64461E1643 = G::template Ternary<0x94>(x7F666FFEE6BBB663, x5CC5A22A5885A22A, x4CA142B0F820028A);
    const V xCD235AD2B865168F = G::template Ternary<0xB1>(x4CA142B0F820028A, x34B4073C471A61D2, x1E69E691AAAAAAAA);
    const V x1FF9E601AFFAA22A = G::template Ternary<0xAC>(x099009900DD00DD0, x1E69E691AAAAAAAA, a2);
    const V x1468823022909B82 = G::template Ternary<0x69>(x34B4073C471A61D2, x1200202122101320, xCD235AD2B865168F);
    const V x746A8B7462949FC3 = G::template Ternary<0xF2>(x1468823022909B82, x1FF9E601AFFAA22A, x6F028F64461E1643);
    o3 = G::Xor(o3, x746A8B7462949FC3);
    o2 = G::Xor(o2, x68F93C169346C3E9);
    o4 = G::Xor(o4, xCD235AD2B865168F);
}

// 34 gates, of them 8 with no operand free to overwrite.
template <class G, class V>
inline void S3Ternary(V r1, V r2, V r3, V r4, V r5, V r6, V k1, V k2, V k3, V k4, V k5, V k6,
                      V& o1, V& o2, V& o3, V& o4) noexcept {
    const V a4 = G::Xor(r4, k4);
    const V a3 = G::Xor(r3, k3);
    const V a1 = G::Xor(r1, k1);
    const V a5 = G::Xor(r5, k5);
    const V a6 = G::Xor(r6, k6);
    const V a2 = G::Xor(r2, k2);
    const V x3939393939393939 = G::template Ternary<0x63>(a6, a5, a4);
    const V x00FF00FF33FF33FF = G::template Ternary<0x57>(a5, a1, a3);
    const V x3939000000000000 = G::template Ternary<0x80>(x3939393939393939, a2, a1);
    const V xC9C9C9C930303030 = G::template Ternary<0x68>(x3939393939393939, a1, a4);
    const V x55AAAA5566AA9955 = G::template Ternary<0x96>(x00FF00FF33FF33FF, a2, a6);
    const V x4B8D9C63A965569A = G::template Ternary<0xE1>(xC9C9C9C930303030, x3939000000000000, x55AAAA5566AA9955);
    const V x5550AAA05450A8A0 = G::template Ternary<0x2C>(x00FF00FF33FF33FF, x55AAAA5566AA9955, a4);
    const V x1111444411114444 = G::template Ternary<0x06>(a6, a2, a5);
    o4 = G::Xor(o4, x4B8D9C63A965569A);
    const V x0FF0000F0FF0000F = G::template Ternary<0x61>(a2, a3, a4);
    const V x36C93936C936C6C9 = G::template Ternary<0x69>(x3939393939393939, x0FF0000F0FF0000F, a1);
    const V x4BFF9CFFA965569A = G::template Ternary<0xF4>(x4B8D9C63A965569A, a1, a3);
    const V x0B0F63000905A965 = G::template Ternary<0x43>(x4BFF9CFFA965569A, a2, a4);
    const V x96692D696B9C90D3 = G::template Ternary<0xA9>(x5550AAA05450A8A0, x0B0F63000905A965, x36C93936C936C6C9);
    const V x26D97976D9268689 = G::template Ternary<0x78>(x36C93936C936C6C9, x1111444411114444, a4);
    const V x6646D29099036F21 = G::template Ternary<0x85>(x0FF0000F0FF0000F, x26D97976D9268689, x96692D696B9C90D3);
    const V x26D67979D9298686 = G::template Ternary<0xE1>(x26D97976D9268689, a4, a3);
    const V x11FE44BF11EF44BF = G::template Ternary<0xB5>(x1111444411114444, x96692D696B9C90D3, a3);
    o1 = G::Xor(o1, x96692D696B9C90D3);
    const V x254342B330223933 = G::template Ternary<0x34>(x6646D29099036F21, x4B8D9C63A965569A, a5);
    const V xD96A863526F4794A = G::template Ternary<0x2D>(x26D67979D9298686, a3, x254342B330223933);
    const V x13A71A73AB313792 = G::template Ternary<0x72>(x4B8D9C63A965569A, a5, xD96A863526F4794A);
    const V x7A31371A3F52A741 = G::template Ternary<0x96>(x13A71A73AB313792, x96692D696B9C90D3, a2);
    const V x76B9960CA8CC3B8C = G::template Ternary<0x56>(x6646D29099036F21, x254342B330223933, x11FE44BF11EF44BF);
    const V x00000000D90FAFF5 = G::template Ternary<0x31>(x0B0F63000905A965, a1, xD96A863526F4794A);
    const V x76B9960C39C2B749 = G::template Ternary<0xB8>(x76B9960CA8CC3B8C, x00000000D90FAFF5, x7A31371A3F52A741);
    o2 = G::Xor(o2, xD96A863526F4794A);
    o3 = G::Xor(o3, x76B9960C39C2B749);
}

// 27 gates, of them 6 with no operand free to overwrite.
template <class G, class V>
inline void S4Ternary(V r1, V r2, V r3, V r4, V r5, V r6, V k1, V k2, V k3, V k4, V k5, V k6,
                      V& o1, V& o2, V& o3, V& o4) noexcept {
    const V a4 = G::Xor(r4, k4);
    const V a5 = G::Xor(r5, k5);
    const V a1 = G::Xor(r1, k1);
    const V a2 = G::Xor(r2, k2);
    const V a3 = G::Xor(r3, k3);
    const V a6 = G::Xor(r6, k6);
    const V xF0F0F0F0C3C3C3C3 = G::template Ternary<0xA9>(a1, a5, a4);
    const V x0F0FF0003C3CC300 = G::template Ternary<0x4A>(xF0F0F0F0C3C3C3C3, a3, a2);
    const V xC3C3C3C30F0F0F0F = G::template Ternary<0x95>(a1, a5, a4);
    const V x3C3C00C3F0F0000F = G::template Ternary<0x1A>(xC3C3C3C30F0F0F0F, a3, a2);
    const V xF3CFF3CFF3CFF3CF = G::template Ternary<0xBD>(a3, a5, a4);
    const V xFCC003CF3C3CCF30 = G::template Ternary<0x79>(x0F0FF0003C3CC300, xF3CFF3CFF3CFF3CF, a1);
    const V xC3C3F30CFCC00C3F = G::template Ternary<0x61>(xF3CFF3CFF3CFF3CF, x3C3C00C3F0F0000F, a1);
    const V x003C00003C3CCF30 = G::template Ternary<0x62>(x3C3C00C3F0F0000F, a1, xFCC003CF3C3CCF30);
    const V x0F333FC0003003C3 = G::template Ternary<0x16>(x003C00003C3CCF30, a5, xC3C3F30CFCC00C3F);
    const V xFFC3F3CFF0FCC30F = G::template Ternary<0xE2>(xF3CFF3CFF3CFF3CF, xC3C3F30CFCC00C3F, xFCC003CF3C3CCF30);
    const V xFFF30030F0FC30F0 = G::template Ternary<0xAC>(xFFC3F3CFF0FCC30F, a4, a2);
    const V xF0333FC0FF3003C3 = G::template Ternary<0x78>(x0F333FC0003003C3, a2, a3);
    const V xF3003C3F33F0FC03 = G::template Ternary<0x96>(xFFF30030F0FC30F0, xF0333FC0FF3003C3, xFCC003CF3C3CCF30);
    const V xCB69718C74CA0E97 = G::template Ternary<0xC6>(xF3003C3F33F0FC03, xC3C3F30CFCC00C3F, a6);
    const V x92C3E719ED90583E = G::template Ternary<0x9C>(xF3003C3F33F0FC03, xC3C3F30CFCC00C3F, a6);
    o2 = G::Xor(o2, xCB69718C74CA0E97);
    o1 = G::Xor(o1, x92C3E719ED90583E);
    const V x09B77C1AC34998E7 = G::template Ternary<0x39>(xF0333FC0FF3003C3, xFCC003CF3C3CCF30, a6);
    const V xACD1168F692CCE71 = G::template Ternary<0xB4>(xFCC003CF3C3CCF30, xF0333FC0FF3003C3, a6);
    o4 = G::Xor(o4, x09B77C1AC34998E7);
    o3 = G::Xor(o3, xACD1168F692CCE71);
}

// 33 gates, of them 8 with no operand free to overwrite.
template <class G, class V>
inline void S5Ternary(V r1, V r2, V r3, V r4, V r5, V r6, V k1, V k2, V k3, V k4, V k5, V k6,
                      V& o1, V& o2, V& o3, V& o4) noexcept {
    const V a4 = G::Xor(r4, k4);
    const V a3 = G::Xor(r3, k3);
    const V a6 = G::Xor(r6, k6);
    const V a1 = G::Xor(r1, k1);
    const V a5 = G::Xor(r5, k5);
    const V a2 = G::Xor(r2, k2);
    const V x05F005F005F005F0 = G::template Ternary<0x26>(a6, a3, a4);
    const V xCDFCCDFC36C336C3 = G::template Ternary<0xE9>(x05F005F005F005F0, a5, a1);
    const V xAA55AA5555FF55FF = G::template Ternary<0x97>(a1, a6, a3);
    const V x675698A99C696396 = G::template Ternary<0x69>(xCDFCCDFC36C336C3, a2, a6);
    const V x1122BB77220077FF = G::template Ternary<0x35>(xAA55AA5555FF55FF, a2, a5);
    const V x695B9CA191666B96 = G::template Ternary<0xC9>(x1122BB77220077FF, x675698A99C696396, a4);
    const V x72A7BF5BD8ADEF5E = G::template Ternary<0x79>(x675698A99C696396, xCDFCCDFC36C336C3, x05F005F005F005F0);
    o2 = G::Xor(o2, x695B9CA191666B96);
    const V x0000FFFFFFFFF0F0 = G::template Ternary<0x3E>(a2, a1, a4);
    const V x5AA5F5FAFAF0F5FF = G::template Ternary<0xB6>(x0000FFFFFFFFF0F0, xAA55AA5555FF55FF, a4);
    const V xFF55000055FF0000 = G::template Ternary<0xC4>(xAA55AA5555FF55FF, a2, a6);
    const V x333333333333FFFF = G::template Ternary<0x37>(a2, a5, a1);
    const V x1B39BB93B311D57D = G::template Ternary<0x78>(x333333333333FFFF, x695B9CA191666B96, a6);
    const V xC80CFB3FC80CFB3F = G::template Ternary<0x1B>(x05F005F005F005F0, a2, a5);
    const V xC703C7033C0C3C0C = G::template Ternary<0x49>(x05F005F005F005F0, xCDFCCDFC36C336C3, a4);
    const V xC703F43030F000C0 = G::template Ternary<0x86>(xC80CFB3FC80CFB3F, a4, a1);
    const V x00A4005E91996B69 = G::template Ternary<0x19>(a1, x695B9CA191666B96, a3);
    const V x695BEFDE9166DCED = G::template Ternary<0xE3>(x695B9CA191666B96, a2, a5);
    const V xCD5CCDF6B75B5DEB = G::template Ternary<0x7A>(xCDFCCDFC36C336C3, a6, x00A4005E91996B69);
    const V x429DCD6A79E1348E = G::template Ternary<0xA6>(xC703C7033C0C3C0C, x1B39BB93B311D57D, x5AA5F5FAFAF0F5FF);
    const V xC70B39C692F05D2B = G::template Ternary<0xC6>(xFF55000055FF0000, xC703F43030F000C0, xCD5CCDF6B75B5DEB);
    const V x080040A022491A80 = G::template Ternary<0x18>(x5AA5F5FAFAF0F5FF, x72A7BF5BD8ADEF5E, x00A4005E91996B69);
    const V x6BC6EFB4F987FC63 = G::template Ternary<0xDA>(x695BEFDE9166DCED, a3, x429DCD6A79E1348E);
    const V xA4CD96D24B76B948 = G::template Ternary<0x9A>(x6BC6EFB4F987FC63, x080040A022491A80, xC70B39C692F05D2B);
    o1 = G::Xor(o1, x429DCD6A79E1348E);
    o4 = G::Xor(o4, xA4CD96D24B76B948);
    o3 = G::Xor(o3, xC70B39C692F05D2B);
}

// 32 gates, of them 6 with no operand free to overwrite.
template <class G, class V>
inline void S6Ternary(V r1, V r2, V r3, V r4, V r5, V r6, V k1, V k2, V k3, V k4, V k5, V k6,
                      V& o1, V& o2, V& o3, V& o4) noexcept {
    const V a6 = G::Xor(r6, k6);
    const V a1 = G::Xor(r1, k1);
    const V a5 = G::Xor(r5, k5);
    const V a2 = G::Xor(r2, k2);
    const V a4 = G::Xor(r4, k4);
    const V a3 = G::Xor(r3, k3);
    const V x3333333366666666 = G::template Ternary<0x1E>(a5, a1, a6);
    const V xCF30CF309F609F60 = G::template Ternary<0x78>(a3, x3333333366666666, a4);
    const V x0000FFFF99996666 = G::template Ternary<0x36>(x3333333366666666, a2, a1);
    const V xA5A55A5A3C3CC3C3 = G::template Ternary<0x69>(x0000FFFF99996666, a4, a6);
    const V x05055050BEBEEBEB = G::template Ternary<0x4E>(a1, xA5A55A5A3C3CC3C3, a6);
    const V x06F953ACED12B847 = G::template Ternary<0x96>(x05055050BEBEEBEB, xCF30CF309F609F60, a5);
    const V x363633334040EFEF = G::template Ternary<0x9A>(x05055050BEBEEBEB, x0000FFFF99996666, x3333333366666666);
    const V x0154540140151540 = G::template Ternary<0x41>(x06F953ACED12B847, a4, a6);
    const V x7676B3B3C0C0FFFF = G::template Ternary<0xDC>(a4, x363633334040EFEF, xA5A55A5A3C3CC3C3);
    const V x95A36A597C3CA34C = G::template Ternary<0x9C>(x363633334040EFEF, xA5A55A5A3C3CC3C3, xCF30CF309F609F60);
    const V x2344452342575162 = G::template Ternary<0x9C>(x3333333366666666, x0154540140151540, x95A36A597C3CA34C);
    const V x52CBE13C6D9216DA = G::template Ternary<0xD2>(x06F953ACED12B847, x2344452342575162, x7676B3B3C0C0FFFF);
    o4 = G::Xor(o4, x95A36A597C3CA34C);
    const V x2A1891A2838318B3 = G::template Ternary<0x0B>(x95A36A597C3CA34C, a5, a6);
    const V x0D0DD0D094944949 = G::template Ternary<0x2C>(a6, xA5A55A5A3C3CC3C3, a5);
    const V x78D38F61EE11F196 = G::template Ternary<0x69>(x2A1891A2838318B3, x52CBE13C6D9216DA, a2);
    o3 = G::Xor(o3, x52CBE13C6D9216DA);
    const V x5FDEB5ED51EFD51D = G::template Ternary<0x79>(x52CBE13C6D9216DA, x05055050BEBEEBEB, xA5A55A5A3C3CC3C3);
    const V x00000A0A82820000 = G::template Ternary<0x18>(xA5A55A5A3C3CC3C3, x05055050BEBEEBEB, a2);
    const V x30033A09A2912013 = G::template Ternary<0xE1>(x00000A0A82820000, a5, xCF30CF309F609F60);
    const V x3DC2D0D0F40B4949 = G::template Ternary<0xA6>(xCF30CF309F609F60, a2, x0D0DD0D094944949);
    const V xB44AB695C9A4695B = G::template Ternary<0xA9>(x3DC2D0D0F40B4949, x30033A09A2912013, x7676B3B3C0C0FFFF);
    const V x52D39AC25CE2FA32 = G::template Ternary<0x96>(x0D0DD0D094944949, x5FDEB5ED51EFD51D, x0000FFFF99996666);
    const V xC69938D615E69A69 = G::template Ternary<0x4E>(x78D38F61EE11F196, x52D39AC25CE2FA32, xB44AB695C9A4695B);
    o2 = G::Xor(o2, xC69938D615E69A69);
    o1 = G::Xor(o1, xB44AB695C9A4695B);
}

// 33 gates, of them 7 with no operand free to overwrite.
template <class G, class V>
inline void S7Ternary(V r1, V r2, V r3, V r4, V r5, V r6, V k1, V k2, V k3, V k4, V k5, V k6,
                      V& o1, V& o2, V& o3, V& o4) noexcept {
    const V a4 = G::Xor(r4, k4);
    const V a5 = G::Xor(r5, k5);
    const V a6 = G::Xor(r6, k6);
    const V a1 = G::Xor(r1, k1);
    const V a3 = G::Xor(r3, k3);
    const V a2 = G::Xor(r2, k2);
    const V x4949494949494949 = G::template Ternary<0x49>(a6, a5, a4);
    const V x49B649B6B649B649 = G::template Ternary<0x96>(x4949494949494949, a3, a1);
    const V x49B649B6FFFF0000 = G::template Ternary<0xE4>(x49B649B6B649B649, a2, a1);
    const V x5D085D08FF0055AA = G::template Ternary<0xD2>(a3, x49B649B6FFFF0000, a6);
    const V x06F906F9B0B04F4F = G::template Ternary<0x2D>(x49B649B6FFFF0000, x4949494949494949, a4);
    const V x3030CFCF3030CFCF = G::template Ternary<0x2D>(a2, a5, a4);
    const V x6D3892C700FFAA55 = G::template Ternary<0x39>(x3030CFCF3030CFCF, x5D085D08FF0055AA, a1);
    const V x2424D3D32424D3D3 = G::template Ternary<0x61>(x3030CFCF3030CFCF, x4949494949494949, a6);
    const V x00000000FF495DEB = G::template Ternary<0x54>(x4949494949494949, x5D085D08FF0055AA, a1);
    const V x348E9679497969A6 = G::template Ternary<0x56>(x5D085D08FF0055AA, x3030CFCF3030CFCF, x49B649B6B649B649);
    const V x4AB5B54AB54A4AB5 = G::template Ternary<0x69>(x3030CFCF3030CFCF, x49B649B6B649B649, a5);
    const V x0CA218E3A21CA21C = G::template Ternary<0xA4>(x49B649B6B649B649, x6D3892C700FFAA55, a6);
    const V x79D38E24D369248A = G::template Ternary<0x29>(x0CA218E3A21CA21C, x2424D3D32424D3D3, a6);
    const V x2424D3D32F2FDFDF = G::template Ternary<0xF1>(x2424D3D32424D3D3, a1, a4);
    o4 = G::Xor(o4, x348E9679497969A6);
    const V x7D92D76D66A91C2C = G::template Ternary<0x96>(x348E9679497969A6, x2424D3D32F2FDFDF, x6D3892C700FFAA55);
    const V x1203213033CC9966 = G::template Ternary<0x25>(x6D3892C700FFAA55, a1, a5);
    const V x0000CCCCFFFFCCCC = G::template Ternary<0x4E>(a1, a5, a2);
    const V x06F9F9F6B0B0F0F0 = G::template Ternary<0xCB>(a2, x06F906F9B0B04F4F, a4);
    const V x04F1F1F4B0B0F0F0 = G::template Ternary<0xD0>(x06F9F9F6B0B0F0F0, a4, a6);
    const V x16F807E9A1F45E0B = G::template Ternary<0xB4>(x06F906F9B0B04F4F, x1203213033CC9966, a6);
    const V x869CD96699E643C3 = G::template Ternary<0x4B>(x7D92D76D66A91C2C, x04F1F1F4B0B0F0F0, x00000000FF495DEB);
    const V x6A95F41A9E4B81F4 = G::template Ternary<0x74>(x4AB5B54AB54A4AB5, x2424D3D32F2FDFDF, x16F807E9A1F45E0B);
    const V x92C761F82C96D966 = G::template Ternary<0x47>(x6D3892C700FFAA55, x0000CCCCFFFFCCCC, x79D38E24D369248A);
    o1 = G::Xor(o1, x92C761F82C96D966);
    o2 = G::Xor(o2, x869CD96699E643C3);
    o3 = G::Xor(o3, x6A95F41A9E4B81F4);
}

// 33 gates, of them 6 with no operand free to overwrite.
template <class G, class V>
inline void S8Ternary(V r1, V r2, V r3, V r4, V r5, V r6, V k1, V k2, V k3, V k4, V k5, V k6,
                      V& o1, V& o2, V& o3, V& o4) noexcept {
    const V a4 = G::Xor(r4, k4);
    const V a3 = G::Xor(r3, k3);
    const V a5 = G::Xor(r5, k5);
    const V a2 = G::Xor(r2, k2);
    const V a6 = G::Xor(r6, k6);
    const V a1 = G::Xor(r1, k1);
    const V x03FC03FC03FC03FC = G::template Ternary<0x36>(a5, a3, a4);
    const V x0330FF330330FF33 = G::template Ternary<0x53>(x03FC03FC03FC03FC, a2, a5);
    const V x596AA569596AA569 = G::template Ternary<0x96>(x0330FF330330FF33, a6, a4);
    const V x5014041550140415 = G::template Ternary<0x14>(x596AA569596AA569, x03FC03FC03FC03FC, a6);
    const V x501403E8501403E8 = G::template Ternary<0xA4>(x5014041550140415, x03FC03FC03FC03FC, a2);
    const V x602433D8602433D8 = G::template Ternary<0xD2>(x501403E8501403E8, a5, a4);
    const V x394E96B1596AA569 = G::template Ternary<0x78>(x596AA569596AA569, x602433D8602433D8, a1);
    const V x597AA569395E96B1 = G::template Ternary<0x76>(x501403E8501403E8, x394E96B1596AA569, x602433D8602433D8);
    const V x662139DE66253AD6 = G::template Ternary<0xB1>(x602433D8602433D8, x394E96B1596AA569, a4);
    const V x65DD3A229A26C6D5 = G::template Ternary<0x69>(x03FC03FC03FC03FC, x662139DE66253AD6, a1);
    const V x0000FBEAAFEBFFFF = G::template Ternary<0x17>(a1, x5014041550140415, a2);
    const V x551239CF76353AD6 = G::template Ternary<0xA9>(a5, x0000FBEAAFEBFFFF, x662139DE66253AD6);
    const V x5A1D39CF793A3AD6 = G::template Ternary<0xB4>(x551239CF76353AD6, a2, a4);
    const V x0014FB15AF14FB00 = G::template Ternary<0x24>(x0000FBEAAFEBFFFF, x5014041550140415, a3);
    const V x65DDC5229A2639D5 = G::template Ternary<0xC6>(a2, x65DD3A229A26C6D5, a3);
    const V x5A1DC2DBDF3EC1D6 = G::template Ternary<0x6E>(x662139DE66253AD6, x0014FB15AF14FB00, x5A1D39CF793A3AD6);
    const V xC17ABD2438C716B9 = G::template Ternary<0xA3>(x65DDC5229A2639D5, x5A1DC2DBDF3EC1D6, x597AA569395E96B1);
    const V x3CB5B0E8C4081074 = G::template Ternary<0x85>(x0330FF330330FF33, a4, xC17ABD2438C716B9);
    const V x0014FB15EF14FB04 = G::template Ternary<0xF4>(x0014FB15AF14FB00, x5014041550140415, x597AA569395E96B1);
    const V x59978A355ED1D65E = G::template Ternary<0x69>(x3CB5B0E8C4081074, a3, x65DD3A229A26C6D5);
    const V x7E89C2DA962EC1D2 = G::template Ternary<0x5B>(x0014FB15EF14FB04, xC17ABD2438C716B9, x5A1D39CF793A3AD6);
    const V x9F6281CD619C7C2B = G::template Ternary<0x36>(x5A1D39CF793A3AD6, x65DD3A229A26C6D5, a6);
    const V xA71658A7C8F13F0C = G::template Ternary<0x47>(x597AA569395E96B1, x59978A355ED1D65E, x7E89C2DA962EC1D2);
    o3 = G::Xor(o3, xA71658A7C8F13F0C);
    o4 = G::Xor(o4, x9F6281CD619C7C2B);
    o1 = G::Xor(o1, xC17ABD2438C716B9);
    o2 = G::Xor(o2, x394E96B1596AA569);
}

}  // namespace Des::detail::bitslice
