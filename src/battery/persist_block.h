// The PersistBlock: the run of the state record from m_showPercent to m_debug as the 3200-byte
// image the host keeps. Written and read field by field in little-endian order, so 32- and 64-bit
// builds produce the same bytes.
#pragma once

#include "battery/plugin_state.h"

enum { kPersistBlockSize = 3200 };

// Byte offsets of the fields in the block.
enum : unsigned {
  kBlockShowPercent = 0,
  kBlockPercentX = 4,
  kBlockPercentY = 8,
  kBlockPercentFontSize = 12,
  kBlockPercentFontWeight = 16,
  kBlockShowTime = 20,
  kBlockTimeX = 24,
  kBlockTimeY = 28,
  kBlockTimeFontSize = 32,
  kBlockTimeFontWeight = 36,
  kBlockChargeRate = 40,
  kBlockDischargeRate = 44,
  kBlockFormat = 48,
  kBlockElapsedSeconds = 68,
  kBlockReferencePercent = 72,
  kBlockAcLineStatus = 76,
  kBlockPluginHandle = 80,
  kBlockRefreshSeconds = 84,
  kBlockHeight = 88,
  kBlockShowSkin = 92,
  kBlockSkinSelectedPath = 96,
  kBlockSkinUnselectedPath = 606,
  kBlockSkinX = 1116,
  kBlockSkinY = 1120,
  kBlockShowState = 1124,
  kBlockStateSelectedPath = 1128,
  kBlockStateUnselectedPath = 1638,
  kBlockStateX = 2148,
  kBlockStateY = 2152,
  kBlockShowBackground = 2156,
  kBlockBackgroundPath = 2160,
  kBlockBackgroundPathCopy = 2670,
  kBlockMarginLeft = 3188,
  kBlockMarginRight = 3192,
  kBlockDebug = 3196,
  kBlockEstimator = 3197,
  kBlockReserved = 3198,
};

// Units after a text's terminator are written as 0, so a saved block carries no stale text.
void WritePersistBlock(const PluginState& s, BYTE block[kPersistBlockSize]);
// A block from outside is not trusted: every text field ends within its capacity afterwards.
void ReadPersistBlock(PluginState& s, const BYTE block[kPersistBlockSize]);
