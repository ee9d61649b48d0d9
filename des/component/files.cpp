// SPDX-License-Identifier: MIT
// EncryptFile / DecryptFile: one file into another in chunks of 4096 bytes through the work
// buffer. The input is opened before the output is created, so a missing input leaves a file of
// the output's name alone; the output is refused when it is the input itself, before it is
// emptied. OS failures while reading, writing or closing leave as Vcl::EInOutError, with both
// files closed by their destructors.
#include <span>

#include "des/component/padding.h"
#include "des/core/wipe.h"
#include "des/des.h"
#include "vcl/errors.h"
#include "vcl/untyped_file.h"

namespace Des {

namespace {

using Vcl::TUntypedFile;

bool OpenInput(TUntypedFile& in) {
    try {
        in.Reset();
        return true;
    } catch (const Vcl::EInOutError&) {
        return false;
    }
}

bool CreateOutput(TUntypedFile& out, const TUntypedFile& in) {
    try {
        // A new output gets no permission bit the input lacks (a plaintext from a 0600 ciphertext
        // is not left 0644); an existing one keeps its mode.
        out.OpenForWriting(in.Permissions() & 0666);
        if (out.IsSameFile(in)) return false;  // emptying it would destroy the input
        out.Truncate();
        return true;
    } catch (const Vcl::EInOutError&) {
        return false;
    }
}

bool WriteAll(TUntypedFile& out, std::span<const std::uint8_t> bytes) { return out.BlockWrite(bytes) == bytes.size(); }

}  // namespace

int TDES::EncryptFile(const std::string& in_name, const std::string& out_name) {
    const detail::VectorRegistersClearedOnExit clear_registers;
    if (const int check = CheckKeyAndIV(); check != OK) return check;
    TUntypedFile in(in_name), out(out_name);
    if (!OpenInput(in) || !CreateOutput(out, in)) return FILE_ERROR;
    const auto chunk = std::span(FBuffer).first<ChunkSize>();
    for (bool final = false; !final;) {
        std::size_t n = in.BlockRead(chunk);
        final = in.Eof();  // found by reading ahead; every chunk before the final one is whole
        if (final) n = detail::AppendPadding(FBuffer.data(), n);
        if (const int result = EncryptBuffer(static_cast<int>(n)); result != OK) return result;
        if (!WriteAll(out, std::span(FBuffer).first(n))) return FILE_ERROR;
    }
    in.Close();
    out.Close();
    return OK;
}

int TDES::DecryptFile(const std::string& in_name, const std::string& out_name) {
    const detail::VectorRegistersClearedOnExit clear_registers;
    if (const int check = CheckKeyAndIV(); check != OK) return check;
    TUntypedFile in(in_name), out(out_name);
    if (!OpenInput(in)) return FILE_ERROR;
    // The end is found by reading, but a regular file's size, when it is not 0 (a /proc file says 0
    // whatever it holds), refuses before anything is created what reading would refuse too.
    if (in.IsRegular()) {
        const auto size = static_cast<std::size_t>(in.FileSize());
        if (size != 0 && !detail::IsWholeBlocks(size)) return BAD_CIPHERTEXT;
        if (size == 0 && in.Eof()) return BAD_CIPHERTEXT;  // read to be sure it is empty
    }
    if (!CreateOutput(out, in)) return FILE_ERROR;
    const auto chunk = std::span(FBuffer).first<ChunkSize>();
    for (bool final = false; !final;) {
        std::size_t n = in.BlockRead(chunk);
        final = in.Eof();
        if (final && !detail::IsWholeBlocks(n)) return BAD_CIPHERTEXT;
        if (const int result = DecryptBuffer(static_cast<int>(n)); result != OK) return result;
        if (final) {
            // Files drop as many bytes as the last one says, whatever its value; a count past the
            // chunk cannot have come from the padding.
            const std::size_t padding = FBuffer[n - 1];
            if (padding > n) return BAD_CIPHERTEXT;
            n -= padding;
        }
        if (!WriteAll(out, std::span(FBuffer).first(n))) return FILE_ERROR;
    }
    in.Close();
    out.Close();
    return OK;
}

}  // namespace Des
