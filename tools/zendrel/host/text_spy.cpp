// The host watches the texts the plug-in draws, as a debugging shell would, through the device's
// text observer.
#include "device_control.h"
#include "host/plugin_host.h"

namespace zendrel {
namespace {

std::vector<DrawnText> g_texts;

// Measured while the plug-in's font is still selected, so the studio can outline the text's box.
void NoteText(void*, HDC hdc, int x, int y, LPCWSTR text, UINT count) {
  SIZE extent{0, 0};
  GetTextExtentPoint32W(hdc, text, static_cast<int>(count), &extent);
  g_texts.push_back({x, y, std::u16string(text, count), extent.cx, extent.cy});
}

}  // namespace

void CaptureTexts(bool on) { simdev::SetTextOutObserver(on ? NoteText : nullptr, nullptr); }
const std::vector<DrawnText>& CapturedTexts() { return g_texts; }
void ClearCapturedTexts() { g_texts.clear(); }

}  // namespace zendrel
