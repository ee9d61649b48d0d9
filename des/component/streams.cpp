// SPDX-License-Identifier: MIT
// EncryptStream / DecryptStream: the contents of one stream into another, in the layout of the
// file front-end, with the chunks planned from the input's size before anything is read. A
// stream that moves fewer bytes than planned is reported, never papered over with stale buffer
// bytes; exceptions from either stream pass through.
#include "des/core/wipe.h"
#include "des/des.h"

#if VARO_DES_WITH_STREAMS

#include <span>

#include "des/component/padding.h"
#include "vcl/stream.h"

namespace Des {

namespace {

bool ReadAll(Vcl::TStream& in, std::span<std::uint8_t> bytes) { return in.Read(bytes) == bytes.size(); }
bool WriteAll(Vcl::TStream& out, std::span<const std::uint8_t> bytes) { return out.Write(bytes) == bytes.size(); }

// A missing key or IV is reported before any other failure.
int Failure(int check, int failure) noexcept { return check != OK ? check : failure; }

}  // namespace

int TDES::EncryptStream(Vcl::TStream& in, Vcl::TStream& out) {
    const detail::VectorRegistersClearedOnExit clear_registers;
    const std::int64_t size = in.Size();
    if (size < 0) return Failure(CheckKeyAndIV(), FILE_ERROR);
    const auto s = static_cast<std::uint64_t>(size);
    const auto remainder = static_cast<std::size_t>(s % ChunkSize);
    const auto buffer = std::span(FBuffer);
    for (std::uint64_t chunk = 0; chunk < s / ChunkSize; ++chunk) {
        if (!ReadAll(in, buffer.first(ChunkSize))) return Failure(CheckKeyAndIV(), FILE_ERROR);
        if (const int result = EncryptBuffer(ChunkSize); result != OK) return result;
        if (!WriteAll(out, buffer.first(ChunkSize))) return FILE_ERROR;
    }
    if (!ReadAll(in, buffer.first(remainder))) return Failure(CheckKeyAndIV(), FILE_ERROR);
    const std::size_t n = detail::AppendPadding(FBuffer.data(), remainder);
    if (const int result = EncryptBuffer(static_cast<int>(n)); result != OK) return result;
    if (!WriteAll(out, buffer.first(n))) return FILE_ERROR;
    return OK;
}

int TDES::DecryptStream(Vcl::TStream& in, Vcl::TStream& out) {
    const detail::VectorRegistersClearedOnExit clear_registers;
    const std::int64_t size = in.Size();
    if (size < 0) return Failure(CheckKeyAndIV(), FILE_ERROR);
    const auto s = static_cast<std::uint64_t>(size);
    if (!detail::IsWholeBlocks(s)) return Failure(CheckKeyAndIV(), BAD_CIPHERTEXT);
    // The final chunk is the remainder, or the last whole chunk: never empty.
    const std::size_t final_length = s % ChunkSize != 0 ? static_cast<std::size_t>(s % ChunkSize) : ChunkSize;
    const auto buffer = std::span(FBuffer);
    for (std::uint64_t chunk = 0; chunk < (s - final_length) / ChunkSize; ++chunk) {
        if (!ReadAll(in, buffer.first(ChunkSize))) return Failure(CheckKeyAndIV(), FILE_ERROR);
        if (const int result = DecryptBuffer(ChunkSize); result != OK) return result;
        if (!WriteAll(out, buffer.first(ChunkSize))) return FILE_ERROR;
    }
    if (!ReadAll(in, buffer.first(final_length))) return Failure(CheckKeyAndIV(), FILE_ERROR);
    if (const int result = DecryptBuffer(static_cast<int>(final_length)); result != OK) return result;
    const std::size_t padding = FBuffer[final_length - 1];  // the file rule: whatever its value
    if (padding > final_length) return BAD_CIPHERTEXT;
    if (!WriteAll(out, buffer.first(final_length - padding))) return FILE_ERROR;
    return OK;
}

}  // namespace Des

#endif  // VARO_DES_WITH_STREAMS
