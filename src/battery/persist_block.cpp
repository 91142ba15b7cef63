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

}  // namespace

void WritePersistBlock(const PluginState& s, BYTE block[kPersistBlockSize]) {
  PutLong(block, kBlockShowPercent, (DWORD)s.m_showPercent);
  PutLong(block, kBlockPercentX, (DWORD)s.m_percentX);
  PutLong(block, kBlockPercentY, (DWORD)s.m_percentY);
  PutLong(block, kBlockPercentFontSize, (DWORD)s.m_percentFontSize);
  PutLong(block, kBlockPercentFontWeight, (DWORD)s.m_percentFontWeight);
  PutLong(block, kBlockShowTime, (DWORD)s.m_showTime);
  PutLong(block, kBlockTimeX, (DWORD)s.m_timeX);
  PutLong(block, kBlockTimeY, (DWORD)s.m_timeY);
  PutLong(block, kBlockTimeFontSize, (DWORD)s.m_timeFontSize);
  PutLong(block, kBlockTimeFontWeight, (DWORD)s.m_timeFontWeight);
  PutLong(block, kBlockChargeRate, (DWORD)s.m_chargeRate);
  PutLong(block, kBlockDischargeRate, (DWORD)s.m_dischargeRate);
  PutText(block, kBlockFormat, s.m_format, kFormatCapacity);
  PutLong(block, kBlockElapsedSeconds, (DWORD)s.m_elapsedSeconds);
  PutLong(block, kBlockReferencePercent, s.m_referencePercent);
  PutLong(block, kBlockAcLineStatus, s.m_acLineStatus);
  PutLong(block, kBlockPluginHandle, (DWORD)s.m_pluginHandle);
  PutLong(block, kBlockRefreshSeconds, (DWORD)s.m_refreshSeconds);
  PutLong(block, kBlockHeight, (DWORD)s.m_height);
  PutLong(block, kBlockShowSkin, (DWORD)s.m_showSkin);
  PutText(block, kBlockSkinSelectedPath, s.m_skinSelectedPath, kPathCapacity);
  PutText(block, kBlockSkinUnselectedPath, s.m_skinUnselectedPath, kPathCapacity);
  PutLong(block, kBlockSkinX, (DWORD)s.m_skinX);
  PutLong(block, kBlockSkinY, (DWORD)s.m_skinY);
  PutLong(block, kBlockShowState, (DWORD)s.m_showState);
  PutText(block, kBlockStateSelectedPath, s.m_stateSelectedPath, kPathCapacity);
  PutText(block, kBlockStateUnselectedPath, s.m_stateUnselectedPath, kPathCapacity);
  PutLong(block, kBlockStateX, (DWORD)s.m_stateX);
  PutLong(block, kBlockStateY, (DWORD)s.m_stateY);
  PutLong(block, kBlockShowBackground, (DWORD)s.m_showBackground);
  PutText(block, kBlockBackgroundPath, s.m_backgroundPath, kPathCapacity);
  PutText(block, kBlockBackgroundPathCopy, s.m_backgroundPathCopy, kPathCopyCapacity);
  PutLong(block, kBlockMarginLeft, (DWORD)s.m_marginLeft);
  PutLong(block, kBlockMarginRight, (DWORD)s.m_marginRight);
  block[kBlockDebug] = s.m_debug;
  for (unsigned i = 0; i < 3; ++i) block[kBlockReserved + i] = s.m_reserved[i];
}

void ReadPersistBlock(PluginState& s, const BYTE block[kPersistBlockSize]) {
  s.m_showPercent = (LONG)GetLong(block, kBlockShowPercent);
  s.m_percentX = (LONG)GetLong(block, kBlockPercentX);
  s.m_percentY = (LONG)GetLong(block, kBlockPercentY);
  s.m_percentFontSize = (LONG)GetLong(block, kBlockPercentFontSize);
  s.m_percentFontWeight = (LONG)GetLong(block, kBlockPercentFontWeight);
  s.m_showTime = (LONG)GetLong(block, kBlockShowTime);
  s.m_timeX = (LONG)GetLong(block, kBlockTimeX);
  s.m_timeY = (LONG)GetLong(block, kBlockTimeY);
  s.m_timeFontSize = (LONG)GetLong(block, kBlockTimeFontSize);
  s.m_timeFontWeight = (LONG)GetLong(block, kBlockTimeFontWeight);
  s.m_chargeRate = (LONG)GetLong(block, kBlockChargeRate);
  s.m_dischargeRate = (LONG)GetLong(block, kBlockDischargeRate);
  GetText(block, kBlockFormat, s.m_format, kFormatCapacity);
  s.m_elapsedSeconds = (LONG)GetLong(block, kBlockElapsedSeconds);
  s.m_referencePercent = GetLong(block, kBlockReferencePercent);
  s.m_acLineStatus = GetLong(block, kBlockAcLineStatus);
  s.m_pluginHandle = (HPLUGIN)GetLong(block, kBlockPluginHandle);
  s.m_refreshSeconds = (LONG)GetLong(block, kBlockRefreshSeconds);
  s.m_height = (LONG)GetLong(block, kBlockHeight);
  s.m_showSkin = (LONG)GetLong(block, kBlockShowSkin);
  GetText(block, kBlockSkinSelectedPath, s.m_skinSelectedPath, kPathCapacity);
  GetText(block, kBlockSkinUnselectedPath, s.m_skinUnselectedPath, kPathCapacity);
  s.m_skinX = (LONG)GetLong(block, kBlockSkinX);
  s.m_skinY = (LONG)GetLong(block, kBlockSkinY);
  s.m_showState = (LONG)GetLong(block, kBlockShowState);
  GetText(block, kBlockStateSelectedPath, s.m_stateSelectedPath, kPathCapacity);
  GetText(block, kBlockStateUnselectedPath, s.m_stateUnselectedPath, kPathCapacity);
  s.m_stateX = (LONG)GetLong(block, kBlockStateX);
  s.m_stateY = (LONG)GetLong(block, kBlockStateY);
  s.m_showBackground = (LONG)GetLong(block, kBlockShowBackground);
  GetText(block, kBlockBackgroundPath, s.m_backgroundPath, kPathCapacity);
  GetText(block, kBlockBackgroundPathCopy, s.m_backgroundPathCopy, kPathCopyCapacity);
  s.m_marginLeft = (LONG)GetLong(block, kBlockMarginLeft);
  s.m_marginRight = (LONG)GetLong(block, kBlockMarginRight);
  s.m_debug = block[kBlockDebug];
  for (unsigned i = 0; i < 3; ++i) s.m_reserved[i] = block[kBlockReserved + i];
}
