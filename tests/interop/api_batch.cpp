// SPDX-License-Identifier: MIT
// The cipher API (des/cipher.h) as the interop tests' other consumer: jobs on standard input, one
// a line as space-separated name=value fields (bytes in hex, - for none), one answer a line on
// standard output, "ok HEX" or "error MESSAGE". One process runs a producer's whole table.
//   op=enc|dec cipher=des|des-ede|des-ede3 mode=ecb|cbc|cfb|cfb8|ofb|ofb8 padding=NAME key= iv= data=
//              [keying=ivprefix: the IV in front of the data, not iv=]
//   op=mac|verify alg=cbc|retail|kcv cipher= padding= bits=N key= data= [expect=HEX]
// A message goes through Update in uneven pieces, then Finish, as a caller streaming a file would.
#include <algorithm>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "des/cipher.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Job = std::map<std::string, std::string>;

constexpr std::size_t kPiece = 4093;  // no multiple of the block: pieces end mid-block

Bytes FromHex(const std::string& hex) {
    Bytes out;
    if (hex == "-") return out;
    if (hex.size() % 2) throw std::invalid_argument("odd hex digits");
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string ToHex(const Bytes& bytes) {
    if (bytes.empty()) return "-";
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

const std::string& Field(const Job& job, const std::string& name) {
    const auto it = job.find(name);
    if (it == job.end()) throw std::invalid_argument("no field " + name);
    return it->second;
}

Bytes RunCipher(const Job& job) {
    const auto direction = Field(job, "op") == "enc" ? Des::Direction::Encrypt : Des::Direction::Decrypt;
    const Bytes key = FromHex(Field(job, "key"));
    const Bytes iv = Field(job, "mode") == "ecb" ? Bytes{} : FromHex(Field(job, "iv"));
    const Bytes data = FromHex(Field(job, "data"));
    const std::string name = Field(job, "cipher") + "-" + Field(job, "mode");
    const Des::Padding padding = Des::PaddingNamed(Field(job, "padding"));
    // keying=ivprefix: the IV in front of the ciphertext, a fresh one when encrypting.
    const auto keying = job.find("keying");
    Des::Cipher cipher = keying != job.end() && keying->second == "ivprefix"
                             ? Des::Cipher::WithIvPrefix(name, direction, padding, key)
                             : Des::Cipher(name, direction, padding, key, iv);
    Bytes out;
    std::size_t at = 0;
    for (; data.size() - at > kPiece; at += kPiece) {
        const Des::SecureBytes piece = cipher.Update(Des::ByteView(data.data() + at, kPiece));
        out.insert(out.end(), piece.begin(), piece.end());
    }
    const Des::SecureBytes last = cipher.Finish(Des::ByteView(data.data() + at, data.size() - at));
    out.insert(out.end(), last.begin(), last.end());
    return out;
}

Bytes RunMac(const Job& job) {
    const Bytes key = FromHex(Field(job, "key"));
    const Bytes data = FromHex(Field(job, "data"));
    const Des::Algorithm algorithm = Des::CipherNamed(Field(job, "cipher") + "-ecb").algorithm;
    if (Field(job, "alg") == "kcv") {
        const auto kcv = Des::KeyCheckValue(algorithm, key);
        return Bytes(kcv.begin(), kcv.end());
    }
    const Des::Padding padding = Des::PaddingNamed(Field(job, "padding"));
    Des::Mac mac = Field(job, "alg") == "retail" ? Des::Mac::Retail(padding, key)
                                                 : Des::Mac::CbcMac(algorithm, padding, key);
    for (std::size_t at = 0; at < data.size(); at += kPiece) {
        mac.Update(Des::ByteView(data.data() + at, std::min(kPiece, data.size() - at)));
    }
    const std::size_t bits = std::stoul(Field(job, "bits"));
    if (Field(job, "op") == "verify") {
        return Bytes{static_cast<std::uint8_t>(mac.Verify(FromHex(Field(job, "expect")), bits) ? 1 : 0)};
    }
    return mac.Finish(bits);
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        Job job;
        std::size_t start = 0;
        while (start < line.size()) {
            std::size_t end = line.find(' ', start);
            if (end == std::string::npos) end = line.size();
            const std::string field = line.substr(start, end - start);
            const std::size_t equals = field.find('=');
            if (equals != std::string::npos) job[field.substr(0, equals)] = field.substr(equals + 1);
            start = end + 1;
        }
        if (job.empty()) continue;
        try {
            const std::string& op = Field(job, "op");
            const Bytes result = op == "enc" || op == "dec" ? RunCipher(job) : RunMac(job);
            std::cout << "ok " << ToHex(result) << '\n';
        } catch (const std::exception& error) {  // Des::Error and the driver's own
            std::string message = error.what();
            std::replace(message.begin(), message.end(), '\n', ' ');
            std::cout << "error " << message << '\n';
        }
    }
    return 0;
}
