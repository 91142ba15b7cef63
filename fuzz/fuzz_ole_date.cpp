// Date texts from outside through the device's OLE date services: whatever VarDateFromStr accepts
// must survive the round trips through SYSTEMTIME and through VarBstrFromDate's text, to the second.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform.h"

namespace {

const LCID kEnUs = 0x0409;

void Fail(const char* what, DATE date) {
  fprintf(stderr, "date round trip broken: %s (date %.9f)\n", what, date);
  abort();
}

// One second, in days, and a little for the rounding of the text.
bool SameSecond(DATE a, DATE b) { return std::fabs(a - b) < 1.0 / 86400.0 + 1e-9; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the flags; the rest is UTF-16 text, cut at 256 units.
  const ULONG flags = data[0] & (VAR_TIMEVALUEONLY | VAR_DATEVALUEONLY);
  std::vector<OLECHAR> text;
  for (size_t i = 1; i + 1 < size && text.size() < 256; i += 2) text.push_back(OLECHAR(data[i] | (data[i + 1] << 8)));
  text.push_back(0);
  DATE date = 0;
  if (VarDateFromStr(text.data(), kEnUs, flags, &date) != S_OK) return 0;
  if (!std::isfinite(date)) Fail("VarDateFromStr gave a value that is no number", date);

  SYSTEMTIME st = {};
  if (VariantTimeToSystemTime(date, &st)) {
    if (st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wDay > 31 || st.wHour > 23 || st.wMinute > 59 ||
        st.wSecond > 59)
      Fail("VariantTimeToSystemTime gave fields out of range", date);
    DATE back = 0;
    if (!SystemTimeToVariantTime(&st, &back)) Fail("SystemTimeToVariantTime refused its own time", date);
    if (!SameSecond(date, back)) Fail("SYSTEMTIME round trip moved the date", date);
  }

  BSTR shown = nullptr;
  if (VarBstrFromDate(date, kEnUs, 0, &shown) != S_OK) return 0;
  DATE reread = 0;
  const HRESULT hr = VarDateFromStr(shown, kEnUs, 0, &reread);
  SysFreeString(shown);
  if (hr != S_OK) Fail("VarDateFromStr refused VarBstrFromDate's text", date);
  if (!SameSecond(date, reread)) Fail("text round trip moved the date", date);
  return 0;
}
