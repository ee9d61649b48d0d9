// SPDX-License-Identifier: MIT
// encode and decode: the component's six-bit text of any bytes, in pieces.
#include <memory>
#include <vector>

#include "tools/vdes/files/byte_stream.h"
#include "tools/vdes/files/input_file.h"
#include "tools/vdes/files/output_file.h"
#include "tools/vdes/formats/six_bit_stream.h"
#include "tools/vdes/process/failure.h"
#include "tools/vdes/run/commands.h"

namespace Vdes {

int RunCodec(const CodecPlan& options) {
    const InputFile input(options.in);
    OutputFile output(options.out, OutputChoices{&input});
    std::atomic<std::uint64_t> done{0};
    Des::SixBitEncoder encoder;
    SixBitDecoder decoder;
    std::vector<char> piece(64 * 1024);
    std::string out;
    {
        std::unique_ptr<ProgressBar> progress;
        if (WantProgress(options.progress, options.quiet, input.IsTerminal(), input.Size()))
            progress = std::make_unique<ProgressBar>([&done] { return done.load(std::memory_order_relaxed); }, input.Size(), options.progress == ProgressChoice::Always ? 0 : 1000);
        for (;;) {
            const std::size_t n = ReadSome(input.Fd(), piece.data(), piece.size(), input.Name());
            if (n == 0) break;
            done.fetch_add(n, std::memory_order_relaxed);
            out.clear();
            if (options.decode && !decoder.Feed({piece.data(), n}, out))
                throw Failure(ExitBadCiphertext, input.Name() + ": not six-bit text (a character outside its alphabet)");
            if (!options.decode)
                encoder.Update({piece.data(), n}, out);
            WriteAll(output.Fd(), out.data(), out.size(), output.Name());
        }
    }
    out.clear();
    if (options.decode) {
        decoder.Finish(out);
    } else {
        encoder.Finish(out);
        out.push_back('\n');
    }
    WriteAll(output.Fd(), out.data(), out.size(), output.Name());
    output.Commit();
    return ExitOk;
}

}  // namespace Vdes
