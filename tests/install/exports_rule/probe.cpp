// SPDX-License-Identifier: MIT
#include "des/probe.h"

namespace Des {
void TProbeCipher::Encrypt() {}
int TProbeCipher::TOptions::Rounds() { return 16; }
void TProbeCipher::Rekey() {}
void TProbeCipher::Schedule() {}
int TProbeCipher::TState::Size() { return 0; }
void Encrypt() {}
void core::Run() {}
void detail::Helper() {}
}  // namespace Des

void Vcl::detail::SetIoFaultHook() {}
void StrayFunction() {}
extern "C" void Initialize() {}
