// The test binary's own definitions of two date services take precedence over the device
// library's; they forward to it through the dynamic linker unless an answer was forced.
#include "date_service_seam.h"

#include <dlfcn.h>

namespace {

bool g_forceParse = false;
HRESULT g_parseAnswer = S_OK;
DATE g_parseDate = 0;
bool g_forceFormat = false;
HRESULT g_formatAnswer = S_OK;

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace date_seam {

void ForceParse(HRESULT hr, DATE date) {
  g_forceParse = true;
  g_parseAnswer = hr;
  g_parseDate = date;
}

void ForceFormat(HRESULT hr) {
  g_forceFormat = true;
  g_formatAnswer = hr;
}

void Reset() { g_forceParse = g_forceFormat = false; }

}  // namespace date_seam

STDAPI VarDateFromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, DATE* pdateOut) {
  if (g_forceParse) {
    g_forceParse = false;
    if (SUCCEEDED(g_parseAnswer)) *pdateOut = g_parseDate;
    return g_parseAnswer;
  }
  using Fn = HRESULT (*)(const OLECHAR*, LCID, ULONG, DATE*);
  static const Fn device = Next<Fn>("VarDateFromStr");
  return device(strIn, lcid, dwFlags, pdateOut);
}

STDAPI VarBstrFromDate(DATE dateIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) {
  using Fn = HRESULT (*)(DATE, LCID, ULONG, BSTR*);
  static const Fn device = Next<Fn>("VarBstrFromDate");
  const HRESULT hr = device(dateIn, lcid, dwFlags, pbstrOut);
  if (g_forceFormat) {
    g_forceFormat = false;
    return g_formatAnswer;
  }
  return hr;
}
