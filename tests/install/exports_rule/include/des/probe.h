// SPDX-License-Identifier: MIT
// A library made to try the export rule on: what it may export and what it must not.
#pragma once

#define PROBE_API __attribute__((visibility("default")))

namespace Des {
// A new public class in namespace Des, which the rule must accept without being told of it.
class PROBE_API TProbeCipher {
public:
    void Encrypt();
    struct TOptions {
        int Rounds();
    };

protected:
    void Rekey();

private:
    void Schedule();  // refused: private
    struct TState {
        int Size();  // refused: a member of a private class
    };
};
PROBE_API void Encrypt();

namespace core {
PROBE_API void Run();  // refused: internal namespace
}
namespace detail {
PROBE_API void Helper();  // refused: internal namespace
}
}  // namespace Des

namespace Vcl::detail {
PROBE_API void SetIoFaultHook();  // refused: internal namespace, and a test hook
}

PROBE_API void StrayFunction();  // refused: outside Des and Vcl
extern "C" PROBE_API void Initialize();  // a package entry point: accepted
