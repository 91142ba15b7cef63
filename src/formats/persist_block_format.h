// The PersistBlock: the 3200-byte image of the plug-in's settings and tracking that the host keeps
// through IPersistStream. Numbers are 32-bit little-endian, texts UTF-16 little-endian filling
// their whole field, terminated within it.
#pragma once

#include "formats/little_endian.h"
#include "platform.h"

enum { kPersistBlockSize = 3200 };

// Capacities of the block's texts in UTF-16 units, terminator included.
enum : unsigned {
  kPathCapacity = 255,
  kPathCopyCapacity = 259,
  kFormatCapacity = 10,
};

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
  kBlockFormat = 48,  // kFormatCapacity units
  kBlockElapsedSeconds = 68,
  kBlockReferencePercent = 72,
  kBlockAcLineStatus = 76,
  kBlockPluginHandle = 80,
  kBlockRefreshSeconds = 84,
  kBlockHeight = 88,
  kBlockShowSkin = 92,
  kBlockSkinSelectedPath = 96,     // kPathCapacity units
  kBlockSkinUnselectedPath = 606,  // kPathCapacity units
  kBlockSkinX = 1116,
  kBlockSkinY = 1120,
  kBlockShowState = 1124,
  kBlockStateSelectedPath = 1128,    // kPathCapacity units
  kBlockStateUnselectedPath = 1638,  // kPathCapacity units
  kBlockStateX = 2148,
  kBlockStateY = 2152,
  kBlockShowBackground = 2156,
  kBlockBackgroundPath = 2160,      // kPathCapacity units
  kBlockBackgroundPathCopy = 2670,  // kPathCopyCapacity units
  kBlockMarginLeft = 3188,
  kBlockMarginRight = 3192,
  kBlockDebug = 3196,  // one byte
  // Carried through Load and Save as they came, never read for meaning.
  kBlockReserved = 3197,
  kBlockReservedSize = 3,
};

// A host's reading of a saved block: a number field, or a text field up to its terminator
// (into units of room, terminator included).
inline LONG PersistBlockLong(const BYTE* block, unsigned offset) { return (LONG)GetLittleEndian32(block + offset); }

inline void PersistBlockText(const BYTE* block, unsigned offset, unsigned capacity, WCHAR* text) {
  for (unsigned i = 0; i < capacity; ++i) text[i] = (WCHAR)(block[offset + 2 * i] | (block[offset + 2 * i + 1] << 8));
  text[capacity - 1] = 0;
}
