#ifndef AVI2TESSRA_HAM_PLANEINTERLEAVER_H_
#define AVI2TESSRA_HAM_PLANEINTERLEAVER_H_

#include "core/Records.h"
#include "ham/HamTypes.h"

// Packs `ham` into row `rowIndex` of `store`, all 240 bytes.
// REQUIRES: 0 <= rowIndex < 216.
// FrameStore, in core/Records.h, is the layout.
void storeRow(const HamRow& ham, int rowIndex, FrameStore& store);

#endif  // AVI2TESSRA_HAM_PLANEINTERLEAVER_H_
