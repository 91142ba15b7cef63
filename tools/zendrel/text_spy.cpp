// The host watches the texts the plug-in draws, as a debugging shell would, through the device's
// text observer.
#include "device_control.h"
#include "plugin_host.h"

namespace zendrel {
namespace {

std::vector<DrawnText> g_texts;

void NoteText(void*, HDC, int x, int y, LPCWSTR text, UINT count) { g_texts.push_back({x, y, std::u16string(text, count)}); }

}  // namespace

void CaptureTexts(bool on) { simdev::SetTextOutObserver(on ? NoteText : nullptr, nullptr); }
const std::vector<DrawnText>& CapturedTexts() { return g_texts; }
void ClearCapturedTexts() { g_texts.clear(); }

}  // namespace zendrel
