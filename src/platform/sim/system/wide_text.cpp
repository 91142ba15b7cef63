// The device C runtime's wide-text routines for the 16-bit WCHAR, and the strsafe copies.
#include <climits>

#include "../device_internal.h"

size_t wcslen(const WCHAR* s) { return simdev::detail::WideLength(s); }

WCHAR* wcscpy(WCHAR* dst, const WCHAR* src) {
  WCHAR* d = dst;
  while ((*d++ = *src++) != 0) {
  }
  return dst;
}

// As in C: stops at the terminator, then pads with zeros up to count; no terminator when cut.
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t count) {
  size_t i = 0;
  for (; i < count && src[i]; ++i) dst[i] = src[i];
  for (; i < count; ++i) dst[i] = 0;
  return dst;
}

WCHAR* wcscat(WCHAR* dst, const WCHAR* src) {
  wcscpy(dst + wcslen(dst), src);
  return dst;
}

int wcscmp(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return (*a > *b) - (*a < *b);
}

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return (a[i] > b[i]) - (a[i] < b[i]);
    if (!a[i]) break;
  }
  return 0;
}

const WCHAR* wcsstr(const WCHAR* s, const WCHAR* pattern) {
  if (!*pattern) return s;
  for (; *s; ++s) {
    size_t i = 0;
    while (pattern[i] && s[i] == pattern[i]) ++i;
    if (!pattern[i]) return s;
  }
  return nullptr;
}
WCHAR* wcsstr(WCHAR* s, const WCHAR* pattern) {
  return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(s), pattern));
}

// The terminator itself can be found, as in C.
const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
  for (;; ++s) {
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}
WCHAR* wcschr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
  const WCHAR* found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (!*s) return found;
  }
}
WCHAR* wcsrchr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(s), c)); }

size_t wcscspn(const WCHAR* s, const WCHAR* set) {
  size_t n = 0;
  for (; s[n]; ++n) {
    for (const WCHAR* p = set; *p; ++p) {
      if (*p == s[n]) return n;
    }
  }
  return n;
}

size_t wcsspn(const WCHAR* s, const WCHAR* set) {
  size_t n = 0;
  for (; s[n]; ++n) {
    const WCHAR* p = set;
    while (*p && *p != s[n]) ++p;
    if (!*p) return n;
  }
  return n;
}

// The device runtime folds only A-Z for these routines; other letters compare as they are.
WCHAR towupper(WCHAR c) { return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c; }
WCHAR towlower(WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c; }

// Compared folded to lower case, as the Microsoft runtime does, so '_' sorts before letters.
int _wcsicmp(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    const WCHAR ca = towlower(*a);
    const WCHAR cb = towlower(*b);
    if (ca != cb || !ca) return (ca > cb) - (ca < cb);
  }
}

int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const WCHAR ca = towlower(a[i]);
    const WCHAR cb = towlower(b[i]);
    if (ca != cb || !ca) return (ca > cb) - (ca < cb);
  }
  return 0;
}

namespace {

bool IsWideSpace(WCHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The device's long is 32 bits; a value out of its range is held at the nearer limit, as the
// Microsoft runtime does.
int32_t ParseDecimal(const WCHAR* s) {
  if (!s) return 0;
  while (IsWideSpace(*s)) ++s;
  bool negative = false;
  if (*s == u'+' || *s == u'-') negative = *s++ == u'-';
  int64_t value = 0;
  for (; *s >= u'0' && *s <= u'9'; ++s) {
    if (value <= static_cast<int64_t>(INT32_MAX) + 1) value = value * 10 + (*s - u'0');
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

long _wtol(const WCHAR* s) { return ParseDecimal(s); }
int _wtoi(const WCHAR* s) { return ParseDecimal(s); }

// --- strsafe -------------------------------------------------------------------------------------

extern "C" HRESULT StringCchCopyNW(LPWSTR dest, size_t cchDest, LPCWSTR src, size_t cchToCopy) {
  if (!dest || cchDest == 0 || cchDest > STRSAFE_MAX_CCH || cchToCopy > STRSAFE_MAX_CCH) {
    return STRSAFE_E_INVALID_PARAMETER;
  }
  size_t i = 0;
  if (src) {
    for (; i < cchToCopy && src[i]; ++i) {
      if (i + 1 == cchDest) {
        dest[i] = 0;
        return STRSAFE_E_INSUFFICIENT_BUFFER;
      }
      dest[i] = src[i];
    }
  }
  dest[i] = 0;
  return S_OK;
}

extern "C" HRESULT StringCchCopyW(LPWSTR dest, size_t cchDest, LPCWSTR src) {
  return StringCchCopyNW(dest, cchDest, src, STRSAFE_MAX_CCH);
}

extern "C" HRESULT StringCchLengthW(LPCWSTR s, size_t cchMax, size_t* pcchLength) {
  HRESULT hr = STRSAFE_E_INVALID_PARAMETER;
  size_t n = 0;
  if (s && cchMax <= STRSAFE_MAX_CCH) {
    while (n < cchMax && s[n]) ++n;
    if (n < cchMax) hr = S_OK;
  }
  if (pcchLength) *pcchLength = SUCCEEDED(hr) ? n : 0;
  return hr;
}

extern "C" HRESULT StringCchCatW(LPWSTR dest, size_t cchDest, LPCWSTR src) {
  if (!dest || cchDest == 0 || cchDest > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  size_t used = 0;
  // A destination with no terminator inside its capacity is refused and left as it is.
  if (FAILED(StringCchLengthW(dest, cchDest, &used))) return STRSAFE_E_INVALID_PARAMETER;
  return StringCchCopyNW(dest + used, cchDest - used, src, STRSAFE_MAX_CCH);
}
