// SPDX-License-Identifier: MIT
// The eight DES S-boxes as Boolean circuits of AND, OR, XOR, NOT and AND-NOT gates, for the
// bitsliced engine. The gate lists are Roman Rusakov's published minimal circuits (44.125 gates
// per S-box on average). Each variable is named by its truth table over that box's inputs, in
// the order the published circuit for the box takes them (it differs from box to box), which
// documents every gate; every box is checked against SBOX for all 64 inputs by the tests.
//
// Inputs a1..a6 are the six input bits of the S-box, a1 the first (most significant); the four
// results are XORed into o1..o4, o1 the first output bit. `G` supplies the gates on the lane
// type `V`: And, Or, Xor, Not, AndNot(a, b) = a & ~b, and Xor3(a, b, c) = a ^ b ^ c.
#pragma once

namespace Des::detail::bitslice {

template <class G, class V>
inline void S1(V a1, V a2, V a3, V a4, V a5, V a6, V& o1, V& o2, V& o3, V& o4) noexcept {
    const V x55005500 = G::AndNot(a1, a5);
    const V x5A0F5A0F = G::Xor(a4, x55005500);
    const V x3333FFFF = G::Or(a3, a6);
    const V x66666666 = G::Xor(a1, a3);
    const V x22226666 = G::And(x3333FFFF, x66666666);
    const V x2D2D6969 = G::Xor(a4, x22226666);
    const V x25202160 = G::AndNot(x2D2D6969, x5A0F5A0F);

    const V x00FFFF00 = G::Xor(a5, a6);
    const V x33CCCC33 = G::Xor(a3, x00FFFF00);
    const V x4803120C = G::AndNot(x5A0F5A0F, x33CCCC33);
    const V x2222FFFF = G::Or(a6, x22226666);
    const V x6A21EDF3 = G::Xor(x4803120C, x2222FFFF);
    const V x4A01CC93 = G::AndNot(x6A21EDF3, x25202160);

    const V x5555FFFF = G::Or(a1, a6);
    const V x7F75FFFF = G::Or(x6A21EDF3, x5555FFFF);
    const V x00D20096 = G::AndNot(a5, x2D2D6969);
    const V x7FA7FF69 = G::Xor(x7F75FFFF, x00D20096);

    const V x0A0A0000 = G::AndNot(a4, x5555FFFF);
    const V x0AD80096 = G::Xor(x00D20096, x0A0A0000);
    const V x00999900 = G::AndNot(x00FFFF00, x66666666);
    const V x0AD99996 = G::Or(x0AD80096, x00999900);

    const V x22332233 = G::AndNot(a3, x55005500);
    const V x257AA5F0 = G::Xor(x5A0F5A0F, x7F75FFFF);
    const V x054885C0 = G::AndNot(x257AA5F0, x22332233);
    const V xFAB77A3F = G::Not(x054885C0);
    const V x2221EDF3 = G::And(x3333FFFF, x6A21EDF3);
    const V xD89697CC = G::Xor(xFAB77A3F, x2221EDF3);
    o3 = G::Xor3(o3, G::AndNot(x7FA7FF69, a2), xD89697CC);

    const V x05B77AC0 = G::Xor(x00FFFF00, x054885C0);
    const V x05F77AD6 = G::Or(x00D20096, x05B77AC0);
    const V x36C48529 = G::Xor(x3333FFFF, x05F77AD6);
    const V x6391D07C = G::Xor(a1, x36C48529);
    const V xBB0747B0 = G::Xor(xD89697CC, x6391D07C);
    o1 = G::Xor3(o1, G::Or(x25202160, a2), xBB0747B0);

    const V x4C460000 = G::Xor(x3333FFFF, x7F75FFFF);
    const V x4EDF9996 = G::Or(x0AD99996, x4C460000);
    const V x2D4E49EA = G::Xor(x6391D07C, x4EDF9996);
    const V xBBFFFFB0 = G::Or(x00FFFF00, xBB0747B0);
    const V x96B1B65A = G::Xor(x2D4E49EA, xBBFFFFB0);
    o2 = G::Xor3(o2, G::Or(x4A01CC93, a2), x96B1B65A);

    const V x5AFF5AFF = G::Or(a5, x5A0F5A0F);
    const V x52B11215 = G::AndNot(x5AFF5AFF, x2D4E49EA);
    const V x4201C010 = G::And(x4A01CC93, x6391D07C);
    const V x10B0D205 = G::Xor(x52B11215, x4201C010);
    o4 = G::Xor3(o4, G::Or(x10B0D205, a2), x0AD99996);
}

template <class G, class V>
inline void S2(V a1, V a2, V a3, V a4, V a5, V a6, V& o1, V& o2, V& o3, V& o4) noexcept {
    const V x33CC33CC = G::Xor(a2, a5);

    const V x55550000 = G::AndNot(a1, a6);
    const V x00AA00FF = G::AndNot(a5, x55550000);
    const V x33BB33FF = G::Or(a2, x00AA00FF);

    const V x33CC0000 = G::AndNot(x33CC33CC, a6);
    const V x11441144 = G::And(a1, x33CC33CC);
    const V x11BB11BB = G::Xor(a5, x11441144);
    const V x003311BB = G::AndNot(x11BB11BB, x33CC0000);

    const V x00000F0F = G::And(a3, a6);
    const V x336600FF = G::Xor(x00AA00FF, x33CC0000);
    const V x332200FF = G::And(x33BB33FF, x336600FF);
    const V x332200F0 = G::AndNot(x332200FF, x00000F0F);

    const V x0302000F = G::And(a3, x332200FF);
    const V xAAAAAAAA = G::Not(a1);
    const V xA9A8AAA5 = G::Xor(x0302000F, xAAAAAAAA);
    const V x33CCCC33 = G::Xor(a6, x33CC33CC);
    const V x33CCC030 = G::AndNot(x33CCCC33, x00000F0F);
    const V x9A646A95 = G::Xor(xA9A8AAA5, x33CCC030);
    o2 = G::Xor3(o2, G::AndNot(a4, x332200F0), x9A646A95);

    const V x00333303 = G::AndNot(a2, x33CCC030);
    const V x118822B8 = G::Xor(x11BB11BB, x00333303);
    const V xA8208805 = G::AndNot(xA9A8AAA5, x118822B8);
    const V x3CC3C33C = G::Xor(a3, x33CCCC33);
    const V x94E34B39 = G::Xor(xA8208805, x3CC3C33C);
    o1 = G::Xor3(o1, G::AndNot(x33BB33FF, a4), x94E34B39);

    const V x0331330C = G::Xor(x0302000F, x00333303);
    const V x3FF3F33C = G::Or(x3CC3C33C, x0331330C);
    const V xA9DF596A = G::Xor(x33BB33FF, x9A646A95);
    const V xA9DF5F6F = G::Or(x00000F0F, xA9DF596A);
    const V x962CAC53 = G::Xor(x3FF3F33C, xA9DF5F6F);

    const V x0A042084 = G::AndNot(x9A646A95, x94E34B39);
    const V x12752248 = G::Xor(x11441144, x0331330C);
    const V x1A7522CC = G::Or(x0A042084, x12752248);
    const V x00301083 = G::AndNot(x003311BB, x3CC3C33C);
    const V x1A45324F = G::Xor(x1A7522CC, x00301083);
    o3 = G::Xor3(o3, G::Or(x1A45324F, a4), x962CAC53);

    const V x0A451047 = G::AndNot(x1A45324F, x118822B8);
    const V xBBDFDD7B = G::Or(x33CCCC33, xA9DF596A);
    const V xB19ACD3C = G::Xor(x0A451047, xBBDFDD7B);
    o4 = G::Xor3(o4, G::Or(x003311BB, a4), xB19ACD3C);
}

template <class G, class V>
inline void S3(V a1, V a2, V a3, V a4, V a5, V a6, V& o1, V& o2, V& o3, V& o4) noexcept {
    const V x44444444 = G::AndNot(a1, a2);
    const V x0F0FF0F0 = G::Xor(a3, a6);
    const V x4F4FF4F4 = G::Or(x44444444, x0F0FF0F0);
    const V x00FFFF00 = G::Xor(a4, a6);
    const V x00AAAA00 = G::AndNot(x00FFFF00, a1);
    const V x4FE55EF4 = G::Xor(x4F4FF4F4, x00AAAA00);

    const V x3C3CC3C3 = G::Xor(a2, x0F0FF0F0);
    const V x3C3C0000 = G::AndNot(x3C3CC3C3, a6);
    const V x7373F4F4 = G::Xor(x4F4FF4F4, x3C3C0000);
    const V x0C840A00 = G::AndNot(x4FE55EF4, x7373F4F4);

    const V x00005EF4 = G::And(a6, x4FE55EF4);
    const V x00FF5EFF = G::Or(a4, x00005EF4);
    const V x00555455 = G::And(a1, x00FF5EFF);
    const V x3C699796 = G::Xor(x3C3CC3C3, x00555455);
    o4 = G::Xor3(o4, G::AndNot(x4FE55EF4, a5), x3C699796);

    const V x000FF000 = G::And(x0F0FF0F0, x00FFFF00);
    const V x55AA55AA = G::Xor(a1, a4);
    const V x26D9A15E = G::Xor(x7373F4F4, x55AA55AA);
    const V x2FDFAF5F = G::Or(a3, x26D9A15E);
    const V x2FD00F5F = G::AndNot(x2FDFAF5F, x000FF000);

    const V x55AAFFAA = G::Or(x00AAAA00, x55AA55AA);
    const V x28410014 = G::AndNot(x3C699796, x55AAFFAA);
    const V x000000FF = G::And(a4, a6);
    const V x000000CC = G::AndNot(x000000FF, a2);
    const V x284100D8 = G::Xor(x28410014, x000000CC);

    const V x204000D0 = G::AndNot(x284100D8, a3);
    const V x3C3CC3FF = G::Or(x3C3CC3C3, x000000FF);
    const V x1C3CC32F = G::AndNot(x3C3CC3FF, x204000D0);
    const V x4969967A = G::Xor(a1, x1C3CC32F);
    o2 = G::Xor3(o2, G::And(x2FD00F5F, a5), x4969967A);

    const V x3F3F3F3F = G::Or(a2, a3);
    const V x40C040C0 = G::AndNot(x4FE55EF4, x3F3F3F3F);
    const V x69963C69 = G::Xor(x3C3CC3C3, x55AAFFAA);
    const V x9669C396 = G::Not(x69963C69);
    const V xD6A98356 = G::Xor(x40C040C0, x9669C396);
    o1 = G::Xor3(o1, G::AndNot(a5, x0C840A00), xD6A98356);

    const V x7A855A0A = G::Xor(a1, x2FD00F5F);
    const V xFEEDDB9E = G::Or(x9669C396, x7A855A0A);
    const V xB108856A = G::Xor(x4FE55EF4, xFEEDDB9E);
    const V x8D6112FC = G::Xor(x3C699796, xB108856A);
    const V xB25E2DC3 = G::Xor(x3F3F3F3F, x8D6112FC);
    o3 = G::Xor3(o3, G::Or(x284100D8, a5), xB25E2DC3);
}

template <class G, class V>
inline void S4(V a1, V a2, V a3, V a4, V a5, V a6, V& o1, V& o2, V& o3, V& o4) noexcept {
    const V x5A5A5A5A = G::Xor(a1, a3);
    const V x0F0FF0F0 = G::Xor(a3, a5);
    const V x33FF33FF = G::Or(a2, a4);
    const V x33FFCC00 = G::Xor(a5, x33FF33FF);
    const V x0C0030F0 = G::AndNot(x0F0FF0F0, x33FFCC00);
    const V x0C0CC0C0 = G::AndNot(x0F0FF0F0, a2);
    const V x0CF3C03F = G::Xor(a4, x0C0CC0C0);
    const V x5EFBDA7F = G::Or(x5A5A5A5A, x0CF3C03F);
    const V x52FBCA0F = G::AndNot(x5EFBDA7F, x0C0030F0);
    const V x61C8F93C = G::Xor(a2, x52FBCA0F);

    const V x00C0C03C = G::And(x0CF3C03F, x61C8F93C);
    const V x0F0F30C0 = G::AndNot(x0F0FF0F0, x00C0C03C);
    const V x3B92A366 = G::Xor(x5A5A5A5A, x61C8F93C);
    const V x30908326 = G::AndNot(x3B92A366, x0F0F30C0);
    const V x3C90B3D6 = G::Xor(x0C0030F0, x30908326);

    const V x33CC33CC = G::Xor(a2, a4);
    const V x0C0CFFFF = G::Or(a5, x0C0CC0C0);
    const V x379E5C99 = G::Xor(x3B92A366, x0C0CFFFF);
    const V x04124C11 = G::AndNot(x379E5C99, x33CC33CC);
    const V x56E9861E = G::Xor(x52FBCA0F, x04124C11);
    o1 = G::Xor3(o1, G::AndNot(a6, x3C90B3D6), x56E9861E);

    const V xA91679E1 = G::Not(x56E9861E);
    o2 = G::Xor3(o2, G::AndNot(x3C90B3D6, a6), xA91679E1);

    const V x9586CA37 = G::Xor(x3C90B3D6, xA91679E1);
    const V x8402C833 = G::AndNot(x9586CA37, x33CC33CC);
    const V x84C2C83F = G::Or(x00C0C03C, x8402C833);
    const V xB35C94A6 = G::Xor(x379E5C99, x84C2C83F);
    o3 = G::Xor3(o3, G::Or(x61C8F93C, a6), xB35C94A6);
    o4 = G::Xor3(o4, G::And(a6, x61C8F93C), xB35C94A6);
}

template <class G, class V>
inline void S5(V a1, V a2, V a3, V a4, V a5, V a6, V& o1, V& o2, V& o3, V& o4) noexcept {
    const V x77777777 = G::Or(a1, a3);
    const V x77770000 = G::AndNot(x77777777, a6);
    const V x22225555 = G::Xor(a1, x77770000);
    const V x11116666 = G::Xor(a3, x22225555);
    const V x1F1F6F6F = G::Or(a4, x11116666);

    const V x70700000 = G::AndNot(x77770000, a4);
    const V x43433333 = G::Xor(a3, x70700000);
    const V x00430033 = G::And(a5, x43433333);
    const V x55557777 = G::Or(a1, x11116666);
    const V x55167744 = G::Xor(x00430033, x55557777);
    const V x5A19784B = G::Xor(a4, x55167744);

    const V x5A1987B4 = G::Xor(a6, x5A19784B);
    const V x7A3BD7F5 = G::Or(x22225555, x5A1987B4);
    const V x003B00F5 = G::And(a5, x7A3BD7F5);
    const V x221955A0 = G::Xor(x22225555, x003B00F5);
    const V x05050707 = G::And(a4, x55557777);
    const V x271C52A7 = G::Xor(x221955A0, x05050707);

    const V x2A2A82A0 = G::AndNot(x7A3BD7F5, a1);
    const V x6969B193 = G::Xor(x43433333, x2A2A82A0);
    const V x1FE06F90 = G::Xor(a5, x1F1F6F6F);
    const V x16804E00 = G::AndNot(x1FE06F90, x6969B193);
    const V xE97FB1FF = G::Not(x16804E00);
    o3 = G::Xor3(o3, G::AndNot(xE97FB1FF, a2), x5A19784B);

    const V x43403302 = G::AndNot(x43433333, x003B00F5);
    const V x35CAED30 = G::Xor(x2A2A82A0, x1FE06F90);
    const V x37DEFFB7 = G::Or(x271C52A7, x35CAED30);
    const V x349ECCB5 = G::AndNot(x37DEFFB7, x43403302);
    const V x0B01234A = G::AndNot(x1F1F6F6F, x349ECCB5);

    const V x101884B4 = G::And(x5A1987B4, x349ECCB5);
    const V x0FF8EB24 = G::Xor(x1FE06F90, x101884B4);
    const V x41413113 = G::And(x43433333, x6969B193);
    const V x4FF9FB37 = G::Or(x0FF8EB24, x41413113);
    const V x4FC2FBC2 = G::Xor(x003B00F5, x4FF9FB37);
    o4 = G::Xor3(o4, G::And(x4FC2FBC2, a2), x271C52A7);

    const V x43E9BBC2 = G::Xor(x77777777, x349ECCB5);
    const V x16BCEE97 = G::Xor(a1, x43E9BBC2);
    const V x0F080B04 = G::And(a4, x0FF8EB24);
    const V x19B4E593 = G::Xor(x16BCEE97, x0F080B04);
    o1 = G::Xor3(o1, G::Or(x0B01234A, a2), x19B4E593);

    const V x5C5C5C5C = G::Xor(x1F1F6F6F, x43433333);
    const V x4448184C = G::AndNot(x5C5C5C5C, x19B4E593);
    const V x2DDABE71 = G::Xor(x22225555, x0FF8EB24);
    const V x6992A63D = G::Xor(x4448184C, x2DDABE71);
    o2 = G::Xor3(o2, G::And(x1F1F6F6F, a2), x6992A63D);
}

template <class G, class V>
inline void S6(V a1, V a2, V a3, V a4, V a5, V a6, V& o1, V& o2, V& o3, V& o4) noexcept {
    const V x33CC33CC = G::Xor(a2, a5);

    const V x3333FFFF = G::Or(a2, a6);
    const V x11115555 = G::And(a1, x3333FFFF);
    const V x22DD6699 = G::Xor(x33CC33CC, x11115555);
    const V x22DD9966 = G::Xor(a6, x22DD6699);
    const V x00220099 = G::AndNot(a5, x22DD9966);

    const V x00551144 = G::And(a1, x22DD9966);
    const V x33662277 = G::Xor(a2, x00551144);
    const V x5A5A5A5A = G::Xor(a1, a3);
    const V x7B7E7A7F = G::Or(x33662277, x5A5A5A5A);
    const V x59A31CE6 = G::Xor(x22DD6699, x7B7E7A7F);

    const V x09030C06 = G::And(a3, x59A31CE6);
    const V x09030000 = G::AndNot(x09030C06, a6);
    const V x336622FF = G::Or(x00220099, x33662277);
    const V x3A6522FF = G::Xor(x09030000, x336622FF);
    o4 = G::Xor3(o4, G::And(x3A6522FF, a4), x59A31CE6);

    const V x484D494C = G::Xor(a2, x7B7E7A7F);
    const V x0000B6B3 = G::AndNot(a6, x484D494C);
    const V x0F0FB9BC = G::Xor(a3, x0000B6B3);
    const V x00FC00F9 = G::AndNot(a5, x09030C06);
    const V x0FFFB9FD = G::Or(x0F0FB9BC, x00FC00F9);

    const V x5DF75DF7 = G::Or(a1, x59A31CE6);
    const V x116600F7 = G::And(x336622FF, x5DF75DF7);
    const V x1E69B94B = G::Xor(x0F0FB9BC, x116600F7);
    const V x1668B94B = G::AndNot(x1E69B94B, x09030000);
    o3 = G::Xor3(o3, G::Or(x00220099, a4), x1668B94B);

    const V x7B7B7B7B = G::Or(a2, x5A5A5A5A);
    const V x411E5984 = G::Xor(x3A6522FF, x7B7B7B7B);
    const V x1FFFFDFD = G::Or(x11115555, x0FFFB9FD);
    const V x5EE1A479 = G::Xor(x411E5984, x1FFFFDFD);

    const V x3CB4DFD2 = G::Xor(x22DD6699, x1E69B94B);
    const V x004B002D = G::AndNot(a5, x3CB4DFD2);
    const V xB7B2B6B3 = G::Not(x484D494C);
    const V xCCC9CDC8 = G::Xor(x7B7B7B7B, xB7B2B6B3);
    const V xCC82CDE5 = G::Xor(x004B002D, xCCC9CDC8);
    o2 = G::Xor3(o2, G::AndNot(xCC82CDE5, a4), x5EE1A479);

    const V x0055EEBB = G::Xor(a6, x00551144);
    const V x5A5AECE9 = G::Xor(a1, x0F0FB9BC);
    const V x0050ECA9 = G::And(x0055EEBB, x5A5AECE9);
    const V xC5CAC1CE = G::Xor(x09030C06, xCCC9CDC8);
    const V xC59A2D67 = G::Xor(x0050ECA9, xC5CAC1CE);
    o1 = G::Xor3(o1, G::AndNot(x0FFFB9FD, a4), xC59A2D67);
}

template <class G, class V>
inline void S7(V a1, V a2, V a3, V a4, V a5, V a6, V& o1, V& o2, V& o3, V& o4) noexcept {
    const V x00FF0000 = G::AndNot(a4, a5);
    const V x33CC3333 = G::Xor(a2, x00FF0000);
    const V x3FCF3F3F = G::Or(a3, x33CC3333);
    const V x55AA55AA = G::Xor(a1, a4);
    const V x55AAAA55 = G::Xor(a5, x55AA55AA);
    const V x6A65956A = G::Xor(x3FCF3F3F, x55AAAA55);

    const V x5AA5A55A = G::Xor(a3, x55AAAA55);
    const V x05505005 = G::AndNot(a1, x5AA5A55A);
    const V x05AF5005 = G::Xor(x00FF0000, x05505005);
    const V x018C1001 = G::And(x33CC3333, x05AF5005);
    const V x01731001 = G::Xor(x00FF0000, x018C1001);
    o4 = G::Xor3(o4, G::AndNot(a6, x01731001), x6A65956A);

    const V x33FF33FF = G::Or(a2, a4);
    const V x030F030F = G::And(a3, x33FF33FF);
    const V x575F575F = G::Or(a1, x030F030F);
    const V x5250075A = G::AndNot(x575F575F, x05AF5005);

    const V x5BD6B55B = G::Xor(x5AA5A55A, x01731001);
    const V x04294004 = G::AndNot(x05AF5005, x5BD6B55B);
    const V x33D633FB = G::AndNot(x33FF33FF, x04294004);
    const V x54A054A0 = G::AndNot(x55AA55AA, x030F030F);
    const V x6776675B = G::Xor(x33D633FB, x54A054A0);

    const V x550A0255 = G::And(x55AAAA55, x575F575F);
    const V x68E58668 = G::Xor(a2, x5BD6B55B);
    const V x7DEF867D = G::Or(x550A0255, x68E58668);
    const V x4E39B586 = G::Xor(x33D633FB, x7DEF867D);
    o1 = G::Xor3(o1, G::Or(x5250075A, a6), x4E39B586);

    const V x50000050 = G::And(x5AA5A55A, x550A0255);
    const V x518C1051 = G::Or(x018C1001, x50000050);
    const V x518C0000 = G::AndNot(x518C1051, a5);
    const V x0B29A55A = G::Xor(x5AA5A55A, x518C0000);
    const V x38D696A5 = G::Xor(x33FF33FF, x0B29A55A);

    const V x63333363 = G::Xor(a2, x50000050);
    const V x23132343 = G::AndNot(x63333363, x54A054A0);
    const V x26BC7346 = G::Xor(x05AF5005, x23132343);
    const V x5B53F53B = G::Xor(x7DEF867D, x26BC7346);
    o3 = G::Xor3(o3, G::And(x5B53F53B, a6), x38D696A5);

    const V xFFFF0000 = G::Not(a5);
    const V xFFFF54A0 = G::Or(x54A054A0, xFFFF0000);
    const V xADAF53FA = G::Xor(x5250075A, xFFFF54A0);
    const V xA8AA02AA = G::AndNot(xADAF53FA, a1);
    const V x8E1671EC = G::Xor(x26BC7346, xA8AA02AA);
    o2 = G::Xor3(o2, G::And(x6776675B, a6), x8E1671EC);
}

template <class G, class V>
inline void S8(V a1, V a2, V a3, V a4, V a5, V a6, V& o1, V& o2, V& o3, V& o4) noexcept {
    const V x0C0C0C0C = G::AndNot(a3, a2);
    const V x0000F0F0 = G::AndNot(a5, a3);
    const V x00FFF00F = G::Xor(a4, x0000F0F0);
    const V x00555005 = G::And(a1, x00FFF00F);
    const V x00515001 = G::AndNot(x00555005, x0C0C0C0C);

    const V x33000330 = G::AndNot(a2, x00FFF00F);
    const V x77555775 = G::Or(a1, x33000330);
    const V x30303030 = G::AndNot(a2, a3);
    const V x3030CFCF = G::Xor(a5, x30303030);
    const V x30104745 = G::And(x77555775, x3030CFCF);
    const V x30555745 = G::Or(x00555005, x30104745);

    const V x30EFB74A = G::Xor(x00FFF00F, x30104745);
    const V xCF1048B5 = G::Not(x30EFB74A);
    const V x080A080A = G::AndNot(a3, x77555775);
    const V xC71A40BF = G::Xor(xCF1048B5, x080A080A);
    const V xCB164CB3 = G::Xor(x0C0C0C0C, xC71A40BF);
    o2 = G::Xor3(o2, G::Or(x00515001, a6), xCB164CB3);

    const V x9E4319E6 = G::Xor(a1, xCB164CB3);
    const V x000019E6 = G::And(a5, x9E4319E6);
    const V xF429738C = G::Xor(a2, xC71A40BF);
    const V xF4296A6A = G::Xor(x000019E6, xF429738C);
    const V xC729695A = G::Xor(x33000330, xF4296A6A);

    const V xF4FF73FF = G::Or(a4, xF429738C);
    const V x33D61AA5 = G::Xor(xC729695A, xF4FF73FF);
    const V x03E6D56A = G::Xor(x3030CFCF, x33D61AA5);
    const V x56B3803F = G::Xor(a1, x03E6D56A);
    o4 = G::Xor3(o4, G::And(x56B3803F, a6), xC729695A);

    const V xC47C3D2F = G::Xor(x30555745, xF4296A6A);
    const V xF77F3F3F = G::Or(a2, xC47C3D2F);
    const V x693C26D9 = G::Xor(x9E4319E6, xF77F3F3F);
    const V x693CD926 = G::Xor(a5, x693C26D9);
    o3 = G::Xor3(o3, G::And(x30555745, a6), x693CD926);

    const V x9EFF19FF = G::Or(a4, x9E4319E6);
    const V x6100C000 = G::AndNot(x693CD926, x9EFF19FF);
    const V x6151D001 = G::Or(x00515001, x6100C000);
    const V x62B7056B = G::Xor(x03E6D56A, x6151D001);
    o1 = G::Xor3(o1, G::Or(x62B7056B, a6), xC729695A);
}

}  // namespace Des::detail::bitslice
