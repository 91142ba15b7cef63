// The host watches the texts the plug-in draws, as a debugging shell would, through the device's
// text observer.
#include <algorithm>
#include <cstdint>

#include "device_control.h"
#include "host/plugin_host.h"

namespace zendrel {
namespace {

std::vector<DrawnText> g_texts;
bool g_keepGround = false;

// Measured while the plug-in's font is still selected, so the studio can outline the text's box;
// the device calls this before it draws, so the ground is what the text will be drawn over.
void NoteText(void*, HDC hdc, int x, int y, LPCWSTR text, UINT count) {
  SIZE extent{0, 0};
  GetTextExtentPoint32W(hdc, text, static_cast<int>(count), &extent);
  g_texts.push_back({x, y, std::u16string(text, count), extent.cx, extent.cy, {}});
  if (!g_keepGround) return;
  // Only the part inside the DC's bitmap: a text may reach far past it.
  BITMAP bitmap{};
  if (!GetObjectW(GetCurrentObject(hdc, OBJ_BITMAP), sizeof bitmap, &bitmap)) return;
  const int64_t left = std::max<int64_t>(x, 0), right = std::min<int64_t>(int64_t(x) + extent.cx, bitmap.bmWidth);
  const int64_t top = std::max<int64_t>(y, 0), bottom = std::min<int64_t>(int64_t(y) + extent.cy, bitmap.bmHeight);
  std::vector<COLORREF>& ground = g_texts.back().ground;
  for (int64_t py = top; py < bottom; ++py)
    for (int64_t px = left; px < right; ++px) ground.push_back(GetPixel(hdc, static_cast<int>(px), static_cast<int>(py)));
}

}  // namespace

void CaptureTexts(bool on, bool keepGround) {
  g_keepGround = on && keepGround;
  simdev::SetTextOutObserver(on ? NoteText : nullptr, nullptr);
}
const std::vector<DrawnText>& CapturedTexts() { return g_texts; }
void ClearCapturedTexts() { g_texts.clear(); }

}  // namespace zendrel
