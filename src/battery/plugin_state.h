// The plug-in's state record: settings from the layout, battery tracking, the host handle and
// the working buffers of event handling and painting. The run from m_showPercent to m_debug is
// the PersistBlock, stored as a 3200-byte image by persist_block.h.
#pragma once

#include "battery/banded_estimator.h"
#include "formats/persist_block_format.h"
#include "host/host_contract.h"
#include "platform.h"

// Capacities of the working texts in UTF-16 units, terminator included; the PersistBlock's own
// texts have theirs beside its offsets.
enum : unsigned {
  kScratchCapacity = 128,
  kPercentTextCapacity = 5,
  // Room for the longest text any style makes from any 32-bit duration ("-24854 J -23 H -59 M"
  // has 20 units), so no style is ever cut.
  kTimeTextCapacity = 32,
  // Room for the whole information box in every style, credit line included.
  kInfoTextCapacity = 256,
  kDurationTextCapacity = 37,
};

// Every value here is what construction gives; Initialize and Load then write their own.
struct PluginState {
  LONG m_refCount = 1;
  BYTE m_timerArmed = 0;
  // A new object loads its background at its first paint, as one restored by Load does.
  BYTE m_reloadBackground = 1;

  // --- PersistBlock -----------------------------------------------------------------------
  LONG m_showPercent = 0;
  LONG m_percentX = 0;
  LONG m_percentY = 0;
  LONG m_percentFontSize = 10;
  LONG m_percentFontWeight = 400;
  LONG m_showTime = 0;
  LONG m_timeX = 0;
  LONG m_timeY = 0;
  LONG m_timeFontSize = 10;
  LONG m_timeFontWeight = 400;
  LONG m_chargeRate = 0;
  LONG m_dischargeRate = 0;
  // A layout without "format" still shows its time, in the first style.
  WCHAR m_format[kFormatCapacity] = TEXT("JHM");
  LONG m_elapsedSeconds = 0;
  DWORD m_referencePercent = 0;
  DWORD m_acLineStatus = 0;
  HPLUGIN m_pluginHandle = 0;
  LONG m_refreshSeconds = 60000;
  LONG m_height = 40;
  LONG m_showSkin = 0;
  WCHAR m_skinSelectedPath[kPathCapacity] = {};
  WCHAR m_skinUnselectedPath[kPathCapacity] = {};
  LONG m_skinX = 0;
  LONG m_skinY = 0;
  LONG m_showState = 0;
  WCHAR m_stateSelectedPath[kPathCapacity] = {};
  WCHAR m_stateUnselectedPath[kPathCapacity] = {};
  LONG m_stateX = 0;
  LONG m_stateY = 0;
  LONG m_showBackground = 0;
  WCHAR m_backgroundPath[kPathCapacity] = {};
  WCHAR m_backgroundPathCopy[kPathCopyCapacity] = {};
  LONG m_marginLeft = 0;
  LONG m_marginRight = 0;
  BYTE m_debug = 0;
  BYTE m_reserved[kBlockReservedSize] = {};
  // --- end of PersistBlock ------------------------------------------------------------------

  // The banded estimator runs while the last Initialize's layout asked for it; a Load keeps it.
  BYTE m_useBanded = 0;

  HRESULT m_eventResult = S_OK;
  WCHAR m_scratch[kScratchCapacity] = {};
  WCHAR m_percentText[kPercentTextCapacity] = {};
  WCHAR m_timeText[kTimeTextCapacity] = {};
  WCHAR m_infoText[kInfoTextCapacity] = {};
  WCHAR m_durationText[kDurationTextCapacity] = {};
  MEMORYSTATUS m_memoryStatus = {};
  SYSTEM_POWER_STATUS_EX2 m_powerStatus = {};
  DWORD m_currentPercent = 0;
  RECT m_rect = {};
  LONG m_days = 0;
  LONG m_hours = 0;
  LONG m_minutes = 0;
  LONG m_seconds = 0;
  LONG m_remainingSeconds = 0;
  HDC m_hdc = nullptr;
  HDC m_memDC = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_oldBitmap = nullptr;
  BITMAP m_bitmapInfo = {};
  LOGFONTW m_logFont = {};
  HFONT m_font = nullptr;
  HGDIOBJ m_oldFont = nullptr;

  // The banded estimator's learned values and current run, used while m_useBanded is set.
  BandedEstimator m_banded;
  // The state file was read at the start of banded tracking (or since): only then is it written.
  BYTE m_bandedStateRead = 0;
};
