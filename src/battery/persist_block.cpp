#include "battery/persist_block.h"

namespace {

// Stores the text up to its terminator and zeros after it; a text that fills its whole array
// without one is cut to keep the stored field terminated.
void PutText(BYTE* block, unsigned offset, const WCHAR* text, unsigned capacity) {
  bool ended = false;
  for (unsigned i = 0; i < capacity; ++i) {
    // Nothing is read behind the terminator. With a capacity of 4, "ab" is stored as a, b, 0, 0
    // and "abcd" as a, b, c, 0.
    WCHAR unit = ended ? 0 : text[i];
    if (i == capacity - 1) unit = 0;
    if (unit == 0) ended = true;
    block[offset + 2 * i] = (BYTE)(unit & 0xFF);
    block[offset + 2 * i + 1] = (BYTE)((unit >> 8) & 0xFF);
  }
}

// Every field of the block with its offset, in the stored order: one list serves both directions.
template <class State, class Visitor>
void VisitBlockFields(State& s, Visitor& v) {
  v.Long(kBlockShowPercent, s.m_showPercent);
  v.Long(kBlockPercentX, s.m_percentX);
  v.Long(kBlockPercentY, s.m_percentY);
  v.Long(kBlockPercentFontSize, s.m_percentFontSize);
  v.Long(kBlockPercentFontWeight, s.m_percentFontWeight);
  v.Long(kBlockShowTime, s.m_showTime);
  v.Long(kBlockTimeX, s.m_timeX);
  v.Long(kBlockTimeY, s.m_timeY);
  v.Long(kBlockTimeFontSize, s.m_timeFontSize);
  v.Long(kBlockTimeFontWeight, s.m_timeFontWeight);
  v.Long(kBlockChargeRate, s.m_chargeRate);
  v.Long(kBlockDischargeRate, s.m_dischargeRate);
  v.Text(kBlockFormat, s.m_format, kFormatCapacity);
  v.Long(kBlockElapsedSeconds, s.m_elapsedSeconds);
  v.Long(kBlockReferencePercent, s.m_referencePercent);
  v.Long(kBlockAcLineStatus, s.m_acLineStatus);
  v.Long(kBlockPluginHandle, s.m_pluginHandle);
  v.Long(kBlockRefreshSeconds, s.m_refreshSeconds);
  v.Long(kBlockHeight, s.m_height);
  v.Long(kBlockShowSkin, s.m_showSkin);
  v.Text(kBlockSkinSelectedPath, s.m_skinSelectedPath, kPathCapacity);
  v.Text(kBlockSkinUnselectedPath, s.m_skinUnselectedPath, kPathCapacity);
  v.Long(kBlockSkinX, s.m_skinX);
  v.Long(kBlockSkinY, s.m_skinY);
  v.Long(kBlockShowState, s.m_showState);
  v.Text(kBlockStateSelectedPath, s.m_stateSelectedPath, kPathCapacity);
  v.Text(kBlockStateUnselectedPath, s.m_stateUnselectedPath, kPathCapacity);
  v.Long(kBlockStateX, s.m_stateX);
  v.Long(kBlockStateY, s.m_stateY);
  v.Long(kBlockShowBackground, s.m_showBackground);
  v.Text(kBlockBackgroundPath, s.m_backgroundPath, kPathCapacity);
  v.Text(kBlockBackgroundPathCopy, s.m_backgroundPathCopy, kPathCopyCapacity);
  v.Long(kBlockMarginLeft, s.m_marginLeft);
  v.Long(kBlockMarginRight, s.m_marginRight);
  v.Byte(kBlockDebug, s.m_debug);
  for (unsigned i = 0; i < kBlockReservedSize; ++i) v.Byte(kBlockReserved + i, s.m_reserved[i]);
}

// Borrows the caller's array; offsets are not checked against its size, so it must hold a whole
// block.
struct BlockWriter {
  BYTE* block;
  void Long(unsigned offset, LONG value) { PutLittleEndian32(block + offset, (DWORD)value); }
  void Long(unsigned offset, DWORD value) { PutLittleEndian32(block + offset, value); }
  void Text(unsigned offset, const WCHAR* text, unsigned capacity) { PutText(block, offset, text, capacity); }
  void Byte(unsigned offset, BYTE value) { block[offset] = value; }
};

struct BlockReader {
  const BYTE* block;
  void Long(unsigned offset, LONG& value) { value = (LONG)GetLittleEndian32(block + offset); }
  void Long(unsigned offset, DWORD& value) { value = GetLittleEndian32(block + offset); }
  void Text(unsigned offset, WCHAR* text, unsigned capacity) { PersistBlockText(block, offset, capacity, text); }
  void Byte(unsigned offset, BYTE& value) { value = block[offset]; }
};

// Finds the member of one kind at one offset.
struct FieldFinder {
  // The results below stay null or 0 unless a field of their kind starts at this offset.
  unsigned offset;
  LONG* number = nullptr;
  WCHAR* text = nullptr;
  unsigned capacity = 0;
  BYTE* byte = nullptr;
  void Long(unsigned at, LONG& value) {
    if (at == offset) number = &value;
  }
  // DWORD members are passed over, so the offset of one finds nothing.
  void Long(unsigned, DWORD&) {}
  void Text(unsigned at, WCHAR* value, unsigned units) {
    if (at != offset) return;
    text = value;
    capacity = units;
  }
  void Byte(unsigned at, BYTE& value) {
    if (at == offset) byte = &value;
  }
};

// The walk does not stop at a match and a later one would replace it, so each field needs an
// offset of its own.
FieldFinder FindField(PluginState& s, unsigned offset) {
  FieldFinder finder{offset};
  VisitBlockFields(s, finder);
  return finder;
}

}  // namespace

// Bytes of the block that no field covers keep what the caller's array held.
void WritePersistBlock(const PluginState& s, BYTE block[kPersistBlockSize]) {
  BlockWriter writer{block};
  VisitBlockFields(s, writer);
}

void ReadPersistBlock(PluginState& s, const BYTE block[kPersistBlockSize]) {
  BlockReader reader{block};
  VisitBlockFields(s, reader);
}

// Null when no LONG member starts at the offset. The pointer leads into s, so a write through it
// changes the state directly.
LONG* BlockLongField(PluginState& s, unsigned offset) { return FindField(s, offset).number; }

// The capacity counts WCHAR units and is 0 when the result is null; an offset in the middle of a
// text does not match.
WCHAR* BlockTextField(PluginState& s, unsigned offset, unsigned* capacity) {
  FieldFinder finder = FindField(s, offset);
  *capacity = finder.capacity;
  return finder.text;
}

// The reserved bytes can be reached here too, each at its own offset.
BYTE* BlockByteField(PluginState& s, unsigned offset) { return FindField(s, offset).byte; }
