// SPDX-License-Identifier: MIT
// One DES and Triple DES implementation as the comparison benchmark drives it: a key, then whole
// runs in place in one mode and direction, with the chain starting from the given IV.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Compare {

// DES with an 8-byte key; Triple DES (TDEA, encrypt K1, decrypt K2, encrypt K3) with 24 bytes.
enum class Cipher { Des, Tdea };
// CFB is CFB-64, whole blocks; CFB8 takes any number of bytes.
enum class Mode { ECB, CBC, CFB, OFB, CFB8 };

constexpr std::size_t KeyBytes(Cipher cipher) { return cipher == Cipher::Des ? 8 : 24; }

// One row of the table: a cipher, a mode and a direction.
struct Row {
    Cipher cipher;
    Mode mode;
    bool decrypt;
    const char* label;
};

// The key and IV of every run: K1 and the IV of the FIPS 81 examples, K2 and K3 those of the
// SP 800-67 example. DES takes the first 8 bytes.
inline constexpr std::uint8_t kKey[24] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x23, 0x45, 0x67, 0x89,
                                          0xAB, 0xCD, 0xEF, 0x01, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23};
inline constexpr std::uint8_t kIV[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF};

class Implementation {
public:
    // SetKey does what a user's key setup does: one key schedule. An adapter that keeps one object
    // per mode keys the others on their first run after it, outside the key-setup figure.
    virtual ~Implementation() = default;
    virtual std::string Name() const = 0;
    // `key` holds KeyBytes(cipher) bytes. Run uses the key last set for its cipher.
    virtual void SetKey(Cipher cipher, const std::uint8_t* key) = 0;
    // False where the implementation does not offer the cipher or mode.
    virtual bool Run(Cipher cipher, Mode mode, bool decrypt, const std::uint8_t* iv, std::uint8_t* data,
                     std::size_t bytes) = 0;
};

// For an adapter with N keyed objects beside the one its SetKey keys: which of them have not yet
// had the last key. Run keys an object on its first use after SetKey.
template <std::size_t N>
class PendingKeys {
public:
    void Set(const std::uint8_t* key, std::size_t bytes) {
        std::memcpy(key_, key, bytes);
        pending_.fill(true);
    }
    template <class SetKeyOf>
    void Apply(std::size_t i, SetKeyOf set_key) {
        if (!pending_[i]) return;
        set_key(key_);
        pending_[i] = false;
    }

private:
    std::uint8_t key_[24]{};
    std::array<bool, N> pending_{};
};

using Implementations = std::vector<std::unique_ptr<Implementation>>;

// The column of ours on the default engine path, the one the ratios to the peers are taken from.
inline constexpr const char* kOursName = "ours";
// Ours on the default engine path, as users get it.
void AddOurs(Implementations& list);
// Ours once more per other engine path this CPU has, each forced (for information).
void AddOurOtherPaths(Implementations& list);
// The peers the build found; each adds nothing when absent.
void AddOpenSsl(Implementations& list);
void AddBotan(Implementations& list);
void AddNettle(Implementations& list);
void AddGcrypt(Implementations& list);
void AddCryptopp(Implementations& list);

}  // namespace Compare
