// BSTR: a 32-bit byte-length prefix, the text, then a NUL unit; the BSTR points at the text.
#include <cstdlib>
#include <string>

#include "platform.h"

namespace {

// The prefix counts bytes in 32 bits; a text that cannot be counted there is refused.
constexpr UINT kMaxUnits = 0x7FFFFFFEu;

DWORD* PrefixOf(BSTR s) { return reinterpret_cast<DWORD*>(s) - 1; }

}  // namespace

STDAPI_(BSTR) SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  if (ui > kMaxUnits) return nullptr;
  const size_t bytes = size_t(ui) * sizeof(OLECHAR);
  auto* block = static_cast<BYTE*>(std::malloc(sizeof(DWORD) + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  const DWORD prefix = DWORD(bytes);
  std::memcpy(block, &prefix, sizeof prefix);
  BSTR text = reinterpret_cast<BSTR>(block + sizeof(DWORD));
  // With no source Windows leaves the units undefined; zero is the sound choice here.
  if (strIn != nullptr)
    std::memcpy(text, strIn, bytes);
  else
    std::memset(text, 0, bytes);
  text[ui] = 0;
  return text;
}

STDAPI_(BSTR) SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  const size_t units = std::char_traits<OLECHAR>::length(psz);
  if (units > kMaxUnits) return nullptr;
  return SysAllocStringLen(psz, UINT(units));
}

STDAPI_(void) SysFreeString(BSTR bstrString) {
  if (bstrString == nullptr) return;
  std::free(PrefixOf(bstrString));
}

STDAPI_(UINT) SysStringByteLen(BSTR bstr) {
  if (bstr == nullptr) return 0;
  DWORD prefix;
  std::memcpy(&prefix, PrefixOf(bstr), sizeof prefix);
  return prefix;
}

STDAPI_(UINT) SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }
