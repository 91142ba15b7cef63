#include "battery/persist_block.h"

namespace {

void PutLong(BYTE* block, unsigned offset, DWORD value) {
  block[offset] = (BYTE)(value & 0xFF);
  block[offset + 1] = (BYTE)((value >> 8) & 0xFF);
  block[offset + 2] = (BYTE)((value >> 16) & 0xFF);
  block[offset + 3] = (BYTE)((value >> 24) & 0xFF);
}

DWORD GetLong(const BYTE* block, unsigned offset) {
  return (DWORD)block[offset] | ((DWORD)block[offset + 1] << 8) | ((DWORD)block[offset + 2] << 16) |
         ((DWORD)block[offset + 3] << 24);
}

// Stores the text up to its terminator and zeros after it; a text that fills its whole array
// without one is cut to keep the stored field terminated.
void PutText(BYTE* block, unsigned offset, const WCHAR* text, unsigned capacity) {
  bool ended = false;
  for (unsigned i = 0; i < capacity; ++i) {
    WCHAR unit = ended ? 0 : text[i];
    if (i == capacity - 1) unit = 0;
    if (unit == 0) ended = true;
    block[offset + 2 * i] = (BYTE)(unit & 0xFF);
    block[offset + 2 * i + 1] = (BYTE)((unit >> 8) & 0xFF);
  }
}

void GetText(const BYTE* block, unsigned offset, WCHAR* text, unsigned capacity) {
  for (unsigned i = 0; i < capacity; ++i) {
    text[i] = (WCHAR)((unsigned)block[offset + 2 * i] | ((unsigned)block[offset + 2 * i + 1] << 8));
  }
  text[capacity - 1] = 0;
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
  v.Byte(kBlockEstimator, s.m_estimator);
  for (unsigned i = 0; i < 2; ++i) v.Byte(kBlockReserved + i, s.m_reserved[i]);
}

struct BlockWriter {
  BYTE* block;
  void Long(unsigned offset, LONG value) { PutLong(block, offset, (DWORD)value); }
  void Long(unsigned offset, DWORD value) { PutLong(block, offset, value); }
  void Text(unsigned offset, const WCHAR* text, unsigned capacity) { PutText(block, offset, text, capacity); }
  void Byte(unsigned offset, BYTE value) { block[offset] = value; }
};

struct BlockReader {
  const BYTE* block;
  void Long(unsigned offset, LONG& value) { value = (LONG)GetLong(block, offset); }
  void Long(unsigned offset, DWORD& value) { value = GetLong(block, offset); }
  void Text(unsigned offset, WCHAR* text, unsigned capacity) { GetText(block, offset, text, capacity); }
  void Byte(unsigned offset, BYTE& value) { value = block[offset]; }
};

}  // namespace

void WritePersistBlock(const PluginState& s, BYTE block[kPersistBlockSize]) {
  BlockWriter writer{block};
  VisitBlockFields(s, writer);
}

void ReadPersistBlock(PluginState& s, const BYTE block[kPersistBlockSize]) {
  BlockReader reader{block};
  VisitBlockFields(s, reader);
}
