// SPDX-License-Identifier: MIT
// Throughput of the front-ends against OpenSSL's legacy DES functions doing the same work, in the
// same run: work-buffer chunks, short and long strings, and whole files (read, encipher, write
// in 4096-byte chunks).
//   build/release/benchmarks/des_benchmark --benchmark_filter='Buffer|String|File'
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/des.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchmarks/cipher_modes.h"
#include "benchmarks/private_folder.h"
#include "des/des.h"

namespace {

const std::vector<std::uint8_t> kKey{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
const std::vector<std::uint8_t> kIV{0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF};
constexpr std::size_t kFileBytes = 64u << 20;

void SetBytes(benchmark::State& state, std::size_t bytes_per_iteration) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_per_iteration));
}

struct OpenSslCbc {
    DES_key_schedule ks{};
    DES_cblock iv{};
    OpenSslCbc() {
        DES_cblock key;
        std::copy(kKey.begin(), kKey.end(), key);
        DES_set_key_unchecked(&key, &ks);
        std::copy(kIV.begin(), kIV.end(), iv);
    }
    void Run(std::uint8_t* data, std::size_t n, int enc) { DES_ncbc_encrypt(data, data, static_cast<long>(n), &ks, &iv, enc); }
};

Des::TDES& Keyed(Des::TDES& des, Des::TCipherMode mode) {
    des.InitialiseByte(kKey, 8);
    des.SetCipherMode(mode);
    des.SetStringMode(Des::smNormal);
    des.LoadIVByte(kIV, 8);
    return des;
}

// --- Work buffer: one chunk per call --------------------------------------------------------

void OursBuffer(benchmark::State& state, Des::TCipherMode mode) {
    Des::TDES des;
    Keyed(des, mode);
    std::fill(des.Buffer().begin(), des.Buffer().end(), std::uint8_t{0x5A});
    for (auto _ : state) {
        des.EncryptBuffer(Des::TDES::ChunkSize);
        benchmark::DoNotOptimize(des.Buffer().data());
    }
    SetBytes(state, Des::TDES::ChunkSize);
}

void OpenSslBuffer(benchmark::State& state, Des::TCipherMode mode) {
    OpenSslCbc ref;
    std::vector<std::uint8_t> chunk(4096, 0x5A);
    int num = 0;
    for (auto _ : state) {
        switch (mode) {
        case Des::ECB:
            for (std::size_t i = 0; i < chunk.size(); i += 8)
                DES_ecb_encrypt(reinterpret_cast<DES_cblock*>(chunk.data() + i), reinterpret_cast<DES_cblock*>(chunk.data() + i), &ref.ks, DES_ENCRYPT);
            break;
        case Des::CBC: ref.Run(chunk.data(), chunk.size(), DES_ENCRYPT); break;
        case Des::CFB: DES_cfb64_encrypt(chunk.data(), chunk.data(), 4096, &ref.ks, &ref.iv, &num, DES_ENCRYPT); break;
        case Des::OFB: DES_ofb64_encrypt(chunk.data(), chunk.data(), 4096, &ref.ks, &ref.iv, &num); break;
        }
        benchmark::DoNotOptimize(chunk.data());
    }
    SetBytes(state, 4096);
}

// --- Strings: a padded private copy, enciphered, handed back ------------------------------

void OursString(benchmark::State& state, std::size_t length) {
    Des::TDES des;
    Keyed(des, Des::CBC);
    const std::string plain(length, 'p');
    std::string cipher;
    for (auto _ : state) {
        des.EncryptString(plain, cipher);
        benchmark::DoNotOptimize(cipher.data());
    }
    SetBytes(state, length);
}

void OpenSslString(benchmark::State& state, std::size_t length) {
    OpenSslCbc ref;
    const std::string plain(length, 'p');
    std::string cipher;
    for (auto _ : state) {
        const std::size_t pad = 8 - length % 8;
        std::string work(length + pad, static_cast<char>(pad));
        std::copy(plain.begin(), plain.end(), work.begin());
        ref.Run(reinterpret_cast<std::uint8_t*>(work.data()), work.size(), DES_ENCRYPT);
        cipher = std::move(work);
        benchmark::DoNotOptimize(cipher.data());
    }
    SetBytes(state, length);
}

// --- Files: 64 MiB through 4096-byte chunks --------------------------------------------------

struct Files {
    DesBench::PrivateFolder dir;
    std::string plain = (dir / "plain").string(), cipher = (dir / "cipher").string(), out = (dir / "out").string();
    Files() {
        std::ofstream(plain, std::ios::binary).write(std::string(kFileBytes, 'f').data(), static_cast<std::streamsize>(kFileBytes));
        Des::TDES des;
        Keyed(des, Des::CBC).EncryptFile(plain, cipher);
    }
};

const Files& TheFiles() {
    static const Files files;
    return files;
}

void OursFile(benchmark::State& state, bool decrypt) {
    const Files& f = TheFiles();
    Des::TDES des;
    Keyed(des, Des::CBC);
    for (auto _ : state) {
        des.LoadIVByte(kIV, 8);
        const int result = decrypt ? des.DecryptFile(f.cipher, f.out) : des.EncryptFile(f.plain, f.out);
        if (result != Des::OK) state.SkipWithError("file operation failed");
    }
    SetBytes(state, kFileBytes);
}

// The same plan with OpenSSL: read a chunk, encipher it (padding the last), write it.
void OpenSslFile(benchmark::State& state, bool decrypt) {
    const Files& f = TheFiles();
    std::vector<std::uint8_t> chunk(4104);
    for (auto _ : state) {
        OpenSslCbc ref;
        const int in = ::open((decrypt ? f.cipher : f.plain).c_str(), O_RDONLY);
        const int out = ::open(f.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (;;) {
            ssize_t n = ::read(in, chunk.data(), 4096);
            if (n < 0) break;
            const bool final = n < 4096;
            if (final && !decrypt) {
                const auto pad = static_cast<std::uint8_t>(8 - n % 8);
                std::fill_n(chunk.begin() + n, pad, pad);
                n += pad;
            }
            ref.Run(chunk.data(), static_cast<std::size_t>(n), decrypt ? DES_DECRYPT : DES_ENCRYPT);
            if (final && decrypt && n > 0) n -= chunk[static_cast<std::size_t>(n) - 1];
            if (::write(out, chunk.data(), static_cast<std::size_t>(n)) != n) state.SkipWithError("write failed");
            if (final) break;
        }
        ::close(in);
        ::close(out);
    }
    SetBytes(state, kFileBytes);
}

const bool registered = [] {
    DesBench::ForEachCipherMode([](Des::TCipherMode mode, const std::string& name) {
        benchmark::RegisterBenchmark(("Buffer4KiB/ours/" + name).c_str(), OursBuffer, mode);
        benchmark::RegisterBenchmark(("Buffer4KiB/openssl/" + name).c_str(), OpenSslBuffer, mode);
    });
    for (const std::size_t length : {std::size_t{16}, std::size_t{1} << 20}) {
        const std::string tag = length == 16 ? "16B" : "1MiB";
        benchmark::RegisterBenchmark(("StringCBC" + tag + "/ours").c_str(), OursString, length);
        benchmark::RegisterBenchmark(("StringCBC" + tag + "/openssl").c_str(), OpenSslString, length);
    }
    for (const bool decrypt : {false, true}) {
        const std::string what = decrypt ? "decrypt" : "encrypt";
        benchmark::RegisterBenchmark(("FileCBC64MiB/ours/" + what).c_str(), OursFile, decrypt)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("FileCBC64MiB/openssl/" + what).c_str(), OpenSslFile, decrypt)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
