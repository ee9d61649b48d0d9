// The component's six-bit text (EncodeString / DecodeString) of data that arrives in pieces, in
// constant memory. Its text of whole 3-byte groups is 4 characters per group with no state between
// groups, so the text of a stream is the concatenation of the text of its pieces, cut at multiples
// of 3 bytes (or 4 characters), and the last piece on its own.
#pragma once

#include <string>
#include <string_view>

#include "des/des.h"

namespace Vdes {

class SixBitEncoder {
public:
    // Appends the text of the whole groups now complete to `text`.
    void Feed(std::string_view bytes, std::string& text);
    // Appends the text of the last, short group (if any).
    void Finish(std::string& text);

private:
    Des::TDES codec_{nullptr};  // only its text operations are used; they touch no key state
    std::string held_;          // fewer than 3 bytes waiting for their group
};

// Line breaks (CR, LF) are skipped, so wrapped text and the line break vdes writes after its text
// decode as the component decodes the text without them. Every other character is the component's
// business (one outside the alphabet counts as "+").
class SixBitDecoder {
public:
    void Feed(std::string_view text, std::string& bytes);
    void Finish(std::string& bytes);

private:
    Des::TDES codec_{nullptr};
    std::string held_;  // fewer than 4 characters waiting for their group
};

}  // namespace Vdes
