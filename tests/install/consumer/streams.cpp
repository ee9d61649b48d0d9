// SPDX-License-Identifier: MIT
// The stream front-end and the framework's exceptions, through the installed headers: encrypts
// the FIPS 81 ECB example from one memory stream into another and decrypts it back, then makes
// the framework throw its own exception types and catches them by type. Prints "streams: ok" and
// exits 0, or names the step that failed.
#include <des/des.h>
#include <des/version.h>
#include <vcl/errors.h>
#include <vcl/stream.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

int Fail(const char* step) {
    std::fprintf(stderr, "streams: %s\n", step);
    return 1;
}

// The file front-end's exceptions, with `folder` a private folder to write in.
int FileExceptions(Des::TDES& des, const std::filesystem::path& folder) {
    try {
        Vcl::TFileStream missing((folder / "no such folder" / "no such file").string(), Vcl::fmOpenRead);
        return Fail("TFileStream opened a missing file");
    } catch (const Vcl::EFOpenError&) {
    }
    // The process's own memory file opens, but reading it from offset 0 (never mapped) fails with
    // EIO: EncryptFile throws EInOutError.
    const std::string out = (folder / "out").string();
    try {
        const int result = des.EncryptFile("/proc/self/mem", out);
        std::fprintf(stderr, "streams: EncryptFile returned %d\n", result);
        return Fail("EncryptFile read unmapped memory");
    } catch (const Vcl::EInOutError& e) {
        if (e.ErrorCode() != EIO) return Fail("EInOutError's code");
    } catch (const Vcl::Exception&) {
        return Fail("EncryptFile threw another exception");
    }
    return 0;
}

}  // namespace

int main() {
    const std::uint8_t key[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    const std::uint8_t ecb[8] = {0x3f, 0xa4, 0x0e, 0x8a, 0x98, 0x4d, 0x48, 0x15};  // "Now is t"
    const char text[] = "Now is the time for all ";

    Des::TDES des;
    // One version everywhere: the header's macros and the library's answer.
    if (des.GetVersion() != std::to_string(VARO_DES_VERSION_MAJOR) + "." + std::to_string(VARO_DES_VERSION_MINOR) ||
        des.GetVersion() != VARO_DES_VERSION_STRING)
        return Fail("des/version.h and GetVersion() differ");
    des.SetCipherMode(Des::ECB);
    if (des.InitialiseByte(key, 8) != Des::OK) return Fail("InitialiseByte");
    Vcl::TMemoryStream plain, cipher, back;
    plain.WriteBuffer({reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)});
    plain.SetPosition(0);
    if (des.EncryptStream(plain, cipher) != Des::OK) return Fail("EncryptStream");
    if (cipher.Size() != 32 || std::memcmp(cipher.Memory().data(), ecb, 8) != 0) return Fail("EncryptStream's output");
    cipher.SetPosition(0);
    if (des.DecryptStream(cipher, back) != Des::OK) return Fail("DecryptStream");
    if (std::string(back.Memory().begin(), back.Memory().end()) != text) return Fail("DecryptStream's output");

    // A folder of this process's own: nothing in it is anyone else's.
    std::string made = (std::filesystem::temp_directory_path() / "varo-des-consumer-XXXXXX").string();
    if (::mkdtemp(made.data()) == nullptr) return Fail("mkdtemp");
    const std::filesystem::path folder = made;
    const int result = FileExceptions(des, folder);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (result != 0) return result;
    std::printf("streams: ok\n");
    return 0;
}
