#include "tools/vdes/formats/base64_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <openssl/evp.h>

#include "tools/vdes/process/failure.h"

namespace Vdes {

namespace {

constexpr std::size_t TextPiece = 64 * 1024;  // characters read at once
constexpr std::size_t BytePiece = 48 * 1024;  // bytes encoded at once: 1024 lines

EVP_ENCODE_CTX* NewContext() {
    EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
    if (ctx == nullptr) throw std::bad_alloc();
    return ctx;
}

}  // namespace

Base64Sink::Base64Sink(ByteSink& out) : out_(out), ctx_(NewContext()), text_(BytePiece / 48 * 65 + 130) {
    EVP_EncodeInit(ctx_);
}

Base64Sink::~Base64Sink() { EVP_ENCODE_CTX_free(ctx_); }

void Base64Sink::Write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const std::size_t n = std::min(size, BytePiece);
        int written = 0;
        if (EVP_EncodeUpdate(ctx_, text_.data(), &written, data, static_cast<int>(n)) != 1)
            throw Failure(ExitIo, "base64 encoding failed in libcrypto");
        out_.Write(text_.data(), static_cast<std::size_t>(written));
        data += n;
        size -= n;
    }
}

void Base64Sink::Finish() {
    int written = 0;
    EVP_EncodeFinal(ctx_, text_.data(), &written);
    out_.Write(text_.data(), static_cast<std::size_t>(written));
    out_.Finish();
}

Base64Source::Base64Source(ByteSource& in) : in_(in), ctx_(NewContext()), text_(TextPiece), bytes_(TextPiece / 4 * 3 + 96) {
    EVP_DecodeInit(ctx_);
    bytes_.resize(0);
}

Base64Source::~Base64Source() { EVP_ENCODE_CTX_free(ctx_); }

void Base64Source::NotBase64() const {
    throw Failure(ExitBadCiphertext, Name() + ": not base64 text (drop -a/--base64 for a raw ciphertext)");
}

void Base64Source::Refill() {
    bytes_.resize(bytes_.capacity());
    next_ = 0;
    while (!ended_) {
        const std::size_t n = in_.Read(text_.data(), text_.size());
        int decoded = 0;
        if (n == 0) {
            if (EVP_DecodeFinal(ctx_, bytes_.data(), &decoded) != 1) NotBase64();
            ended_ = true;
        } else if (EVP_DecodeUpdate(ctx_, bytes_.data(), &decoded, text_.data(), static_cast<int>(n)) < 0) {
            NotBase64();
        }
        if (decoded > 0) {
            bytes_.resize(static_cast<std::size_t>(decoded));
            return;
        }
    }
    bytes_.resize(0);
}

std::size_t Base64Source::Read(std::uint8_t* data, std::size_t size) {
    if (next_ == bytes_.size()) Refill();
    const std::size_t n = std::min(size, bytes_.size() - next_);
    std::memcpy(data, bytes_.data() + next_, n);
    next_ += n;
    return n;
}

}  // namespace Vdes
