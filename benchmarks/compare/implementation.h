// One DES implementation as the comparison benchmark drives it: a key, then whole runs of
// blocks in place in one mode and direction, with the chain starting from the given IV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Compare {

enum class Mode { ECB, CBC, CFB, OFB };

// One row of the table: a mode and direction.
struct Row {
    Mode mode;
    bool decrypt;
    const char* label;
};

// The key and IV of every run (those of the FIPS 81 examples).
inline constexpr std::uint8_t kKey[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
inline constexpr std::uint8_t kIV[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF};

class Implementation {
public:
    virtual ~Implementation() = default;
    virtual std::string Name() const = 0;
    virtual void SetKey(const std::uint8_t* key) = 0;
    // False where the implementation does not offer the mode.
    virtual bool Run(Mode mode, bool decrypt, const std::uint8_t* iv, std::uint8_t* data, std::size_t bytes) = 0;
};

using Implementations = std::vector<std::unique_ptr<Implementation>>;

// Ours, once per engine path this CPU has.
void AddOurs(Implementations& list);
// The peers the build found; each adds nothing when absent.
void AddOpenSsl(Implementations& list);
void AddBotan(Implementations& list);
void AddNettle(Implementations& list);
void AddGcrypt(Implementations& list);
void AddCryptopp(Implementations& list);

}  // namespace Compare
