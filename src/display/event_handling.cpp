// Host events: the opening, the three kinds and the refresh-timer cycle.
#include "display/event_handling.h"

#include "battery/banded_tracking.h"
#include "battery/duration_text.h"
#include "battery/estimator.h"
#include "display/paint.h"
#include "display/wrapping_arithmetic.h"
#include "formats/remaining_time.h"
#include "formats/version.h"

LONG DeviceMemoryFigure(SIZE_T amount) {
  const unsigned long long wide = amount;
  return static_cast<LONG>(wide > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(wide));
}

namespace {

// The same path on both storage layouts: the log is never moved to "\IPSM".
const WCHAR kMemoryLogPath[] = TEXT("\\Storage\\verifmem.TXT");
const WCHAR kVersionLine[] = TEXT("Zendrel " ZENDREL_VERSION_TEXT "\n");
const WCHAR kCreditLine[] = TEXT("Battery gauge and learned time-left estimate");

void WriteDiagnosticLine(PluginState& s) {
  s.m_memoryStatus.dwLength = sizeof(MEMORYSTATUS);
  GlobalMemoryStatus(&s.m_memoryStatus);
  // Counts above 2147483647 print as negative numbers: the log keeps the signed form.
  StringCchPrintfW(s.m_scratch, kScratchCapacity, TEXT("%d-%d-%d-%d\r\n"), static_cast<int>(s.m_elapsedSeconds),
                   static_cast<int>(DeviceMemoryFigure(s.m_memoryStatus.dwAvailPhys)),
                   static_cast<int>(DeviceMemoryFigure(s.m_memoryStatus.dwAvailPageFile)),
                   static_cast<int>(DeviceMemoryFigure(s.m_memoryStatus.dwAvailVirtual)));
  AppendMemoryLog(s.m_scratch);
}

void ArmTimerOnce(PluginState& s, IHostEnvironment* site) {
  if (s.m_timerArmed) return;
  s.m_timerArmed = 1;
  // The product wraps in 32 bits, so a negative period asks for a very long one.
  DWORD milliseconds = static_cast<DWORD>(s.m_refreshSeconds) * 1000u;
  if (site) site->SetPluginTimer(s.m_pluginHandle, milliseconds);
}

void TimerStep(PluginState& s, IHostEnvironment* site) {
  s.m_elapsedSeconds = WrappingSum(s.m_elapsedSeconds, s.m_refreshSeconds);
  s.m_timerArmed = 0;
  if (site) site->InvalidatePlugin(s.m_pluginHandle, 1);
}

// An estimate without a percentage to start from is unknown, never a figure.
void AppendDuration(PluginState& s, LONG seconds, bool known = true) {
  if (known) {
    SplitDuration(s, seconds);
    FormatDuration(s, s.m_durationText, kDurationTextCapacity);
  } else {
    StringCchCopyW(s.m_durationText, kDurationTextCapacity, kNoDurationText);
  }
  StringCchCatW(s.m_infoText, kInfoTextCapacity, s.m_durationText);
}

}  // namespace

HRESULT HandleEvent(PluginState& s, IHostEnvironment* site, ImageSurface& background, HostEvent* event) {
  s.m_eventResult = S_OK;
  if (s.m_debug) WriteDiagnosticLine(s);
  RefreshStatus(s);
  if (UsesBandedEstimator(s)) SetBandedEstimate(s);
  BuildStatusTexts(s);
  // Without an event there is no kind to act on; the opening has still run.
  if (!event) return s.m_eventResult;
  switch (event->kind) {
    case HOST_EVENT_INFORMATION:
      ShowInformation(s);
      break;
    case HOST_EVENT_PAINT:
      Paint(s, background, event);
      ArmTimerOnce(s, site);
      break;
    case HOST_EVENT_TIMER:
      TimerStep(s, site);
      if (UsesBandedEstimator(s)) RefreshBandedTracking(s);
      break;
    default:
      break;
  }
  return s.m_eventResult;
}

void AppendMemoryLog(LPCWSTR text) {
  HANDLE file = CreateFileW(kMemoryLogPath, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(file, text, static_cast<DWORD>(wcslen(text) * sizeof(WCHAR)), &written, nullptr);
  CloseHandle(file);
}

void ShowInformation(PluginState& s) {
  // m_infoText has room for every line in every style, so the box never loses its last lines.
  StringCchCopyW(s.m_infoText, kInfoTextCapacity, TEXT("Running : "));
  AppendDuration(s, s.m_elapsedSeconds);
  StringCchCatW(s.m_infoText, kInfoTextCapacity, TEXT("\nTotal : "));
  const bool known = s.m_currentPercent != kNoPercentage;
  AppendDuration(s, WrappingSum(s.m_remainingSeconds, s.m_elapsedSeconds), known);
  StringCchCatW(s.m_infoText, kInfoTextCapacity, TEXT("\nBattery : "));
  AppendDuration(s, UsesBandedEstimator(s) ? BandedFullBatterySeconds(s.m_banded)
                                            : static_cast<LONG>(FullBatterySeconds(s)), known);
  StringCchCatW(s.m_infoText, kInfoTextCapacity, TEXT("\n\n\n"));
  StringCchCatW(s.m_infoText, kInfoTextCapacity, kVersionLine);
  StringCchCatW(s.m_infoText, kInfoTextCapacity, kCreditLine);
  MessageBoxW(nullptr, s.m_infoText, nullptr, MB_OK | MB_ICONINFORMATION);
}
