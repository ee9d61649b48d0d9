// SPDX-License-Identifier: MIT
// encrypt FILE... in a serial mode (CBC, CFB, CFB-8, OFB) with a key and IV, or a passphrase: the
// files run through the library's batch of many messages at once (Des::CipherBatch), each into
// FILE.des as alone (with --iv-prefix each file under a fresh IV of its own, written first; under
// a passphrase each under its own salt, key and IV, openssl's header first).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/vdes/files/byte_stream.h"
#include "tools/vdes/formats/openssl_passphrase.h"
#include "tools/vdes/run/plan.h"

namespace Vdes {

// Whether the plan's FILE... can go through the batch: encryption in a serial mode, raw output to
// the names made from the files, no progress line asked for.
bool BatchEncryptable(const CipherPlan& plan);

// The files are read whole, in groups of at most 256 (fewer when the process may open fewer
// files) and 16 MiB, each held open until its output is written; each group is enciphered
// together, then each output created, written and put in place in turn, under every rule of
// FILE... (OutputFile). A file of 1 MiB or more goes to `alone` in its place. A file that fails is
// reported with its name and the others go on; returns 0, or the exit code of the first failure.
// `done` counts the files encrypted (those given to `alone` among them), `bytes` the bytes of those
// the batch took. Under plan.pass, `passphrase` gives each file its key and IV (DeriveFileKey), and
// `key` and `iv` are unused.
int EncryptFiles(const CipherPlan& plan, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                 std::string_view passphrase, const std::vector<std::string>& files,
                 const std::function<void(const std::string&)>& alone, std::size_t& done, std::uint64_t& bytes);

// The key and IV of one file encrypted under a passphrase: derived as `pass` says under --salt-hex's
// salt or a fresh one, openssl's header written to `header` (unless --no-header), --iv-hex's IV in
// place of the derived one. What the derivation left on the stack below is wiped.
void DeriveFileKey(const PassphrasePlan& pass, std::string_view passphrase, Des::Algorithm algorithm, ByteSink& header,
                   DerivedKey& derived);

}  // namespace Vdes
