// Base64 as `openssl enc -a` writes and reads it, through libcrypto's EVP_Encode* / EVP_Decode*,
// in constant memory: lines of 64 characters, each ended by a line break, the last one too.
// Reading takes the text with or without line breaks (as `openssl enc -a -A` writes it), in lines
// of any length.
#pragma once

#include <memory>
#include <vector>

#include "tools/vdes/files/byte_stream.h"

struct evp_Encode_Ctx_st;

namespace Vdes {

// Writes the base64 text of the bytes written to it into `out`.
class Base64Sink final : public ByteSink {
public:
    explicit Base64Sink(ByteSink& out);
    ~Base64Sink() override;
    Base64Sink(const Base64Sink&) = delete;
    Base64Sink& operator=(const Base64Sink&) = delete;

    void Write(const std::uint8_t* data, std::size_t size) override;
    // Writes the last, short line, then finishes `out`.
    void Finish() override;

private:
    ByteSink& out_;
    evp_Encode_Ctx_st* ctx_;
    std::vector<std::uint8_t> text_;
};

// Reads base64 text from `in` and delivers its bytes. Throws Failure(ExitBadCiphertext) naming the
// input when the text is not base64.
class Base64Source final : public ByteSource {
public:
    explicit Base64Source(ByteSource& in);
    ~Base64Source() override;
    Base64Source(const Base64Source&) = delete;
    Base64Source& operator=(const Base64Source&) = delete;

    std::size_t Read(std::uint8_t* data, std::size_t size) override;
    const std::string& Name() const override { return in_.Name(); }

private:
    void Refill();
    [[noreturn]] void NotBase64() const;

    ByteSource& in_;
    evp_Encode_Ctx_st* ctx_;
    std::vector<std::uint8_t> text_;
    std::vector<std::uint8_t> bytes_;  // decoded, not yet delivered: [next_, bytes_.size())
    std::size_t next_ = 0;
    bool ended_ = false;
};

}  // namespace Vdes
