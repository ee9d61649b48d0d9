// SPDX-License-Identifier: MIT
// EncryptBuffer / DecryptBuffer: the first `count` bytes of the work buffer through the mode
// layer, in place, in one bulk call.
#include "des/core/wipe.h"
#include "des/des.h"

namespace Des {

namespace {

bool IsBufferCount(int count) noexcept {
    return count >= 8 && count <= TDES::MaxBufferCount && count % 8 == 0;
}

}  // namespace

int TDES::EncryptBuffer(TBufferCount count) {
    const detail::VectorRegistersClearedOnExit clear_registers;
    if (const int check = CheckKeyAndIV(); check != OK) return check;
    if (!IsBufferCount(count)) return BAD_COUNT;
    FBufferPtr = FBuffer.data();
    EncryptBlocksMode(FBuffer.data(), FBufferPtr, static_cast<std::size_t>(count) / 8);
    return OK;
}

int TDES::DecryptBuffer(TBufferCount count) {
    const detail::VectorRegistersClearedOnExit clear_registers;
    if (const int check = CheckKeyAndIV(); check != OK) return check;
    if (!IsBufferCount(count)) return BAD_COUNT;
    FBufferPtr = FBuffer.data();
    DecryptBlocksMode(FBuffer.data(), FBufferPtr, static_cast<std::size_t>(count) / 8);
    return OK;
}

}  // namespace Des
