// SPDX-License-Identifier: MIT
// The inspector's field access. It needs no code of TDES, so a test of a TDES that a package made
// links it alone.
#include "tests/tdes_private.h"

namespace Des {

namespace {

TDES_PRIVATE(FKeySet, bool TDES::*);
TDES_PRIVATE(FIVSet, bool TDES::*);
TDES_PRIVATE(FIV, TBlock TDES::*);
TDES_PRIVATE(FSaveBlock, TBlock TDES::*);
TDES_PRIVATE(FSubKeys, std::array<TBitArray<48>, 16> TDES::*);
TDES_PRIVATE(FC, TBitArray<28> TDES::*);
TDES_PRIVATE(FD, TBitArray<28> TDES::*);
TDES_PRIVATE(FInBits, TBitArray<64> TDES::*);
TDES_PRIVATE(FOutBits, TBitArray<64> TDES::*);
TDES_PRIVATE(FL, TBitArray<32> TDES::*);
TDES_PRIVATE(FR, TBitArray<32> TDES::*);
TDES_PRIVATE(FRoundOut, TBitArray<32> TDES::*);
TDES_PRIVATE(FBlock, TBlock TDES::*);
TDES_PRIVATE(FBufferPtr, std::uint8_t* TDES::*);
TDES_PRIVATE(FSchedule, detail::KeySchedule TDES::*);

}  // namespace

bool TDESInspector::KeySet() const { return des.*Address(FKeySetTag{}); }
bool TDESInspector::IVSet() const { return des.*Address(FIVSetTag{}); }
const TBlock& TDESInspector::IV() const { return des.*Address(FIVTag{}); }
const TBlock& TDESInspector::SaveBlock() const { return des.*Address(FSaveBlockTag{}); }
const std::array<TBitArray<48>, 16>& TDESInspector::SubKeys() const { return des.*Address(FSubKeysTag{}); }
const TBitArray<28>& TDESInspector::C() const { return des.*Address(FCTag{}); }
const TBitArray<28>& TDESInspector::D() const { return des.*Address(FDTag{}); }
const TBitArray<64>& TDESInspector::InBits() const { return des.*Address(FInBitsTag{}); }
const TBitArray<64>& TDESInspector::OutBits() const { return des.*Address(FOutBitsTag{}); }
const TBitArray<32>& TDESInspector::L() const { return des.*Address(FLTag{}); }
const TBitArray<32>& TDESInspector::R() const { return des.*Address(FRTag{}); }
const TBitArray<32>& TDESInspector::RoundOut() const { return des.*Address(FRoundOutTag{}); }
TBlock& TDESInspector::Block() { return des.*Address(FBlockTag{}); }
const std::uint8_t* TDESInspector::BufferPtr() const { return des.*Address(FBufferPtrTag{}); }
const detail::KeySchedule& TDESInspector::Schedule() const { return des.*Address(FScheduleTag{}); }

}  // namespace Des
