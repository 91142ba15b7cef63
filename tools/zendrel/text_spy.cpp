// The host watches the texts the plug-in draws, as a debugging shell would: this program's
// ExtTextOutW is the one the loaded module binds to (the symbol is exported from the executable);
// it notes the text and hands the call on to the simulated device's ExtTextOutW.
#include <dlfcn.h>

#include "plugin_host.h"

namespace zendrel {
namespace {

bool g_capture = false;
std::vector<DrawnText> g_texts;

}  // namespace

void CaptureTexts(bool on) { g_capture = on; }
const std::vector<DrawnText>& CapturedTexts() { return g_texts; }
void ClearCapturedTexts() { g_texts.clear(); }

}  // namespace zendrel

extern "C" BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                            const INT* dx) {
  using Fn = BOOL (*)(HDC, int, int, UINT, const RECT*, LPCWSTR, UINT, const INT*);
  static Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "ExtTextOutW"));
  if (zendrel::g_capture && text) zendrel::g_texts.push_back({x, y, std::u16string(text, count)});
  return next ? next(hdc, x, y, options, rect, text, count, dx) : FALSE;
}
