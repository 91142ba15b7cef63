// Wide-text routines for the 16-bit WCHAR, as the device's C runtime provides them.
// They are C++ overloads beside the C library's 32-bit wchar_t versions, never replacements.
#pragma once

#include "../sim_types.h"

CESIM_API size_t wcslen(const WCHAR* s);
CESIM_API WCHAR* wcscpy(WCHAR* dst, const WCHAR* src);
CESIM_API WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t count);
CESIM_API WCHAR* wcscat(WCHAR* dst, const WCHAR* src);
CESIM_API int wcscmp(const WCHAR* a, const WCHAR* b);
CESIM_API int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count);
CESIM_API const WCHAR* wcsstr(const WCHAR* s, const WCHAR* pattern);
CESIM_API WCHAR* wcsstr(WCHAR* s, const WCHAR* pattern);
CESIM_API const WCHAR* wcschr(const WCHAR* s, WCHAR c);
CESIM_API WCHAR* wcschr(WCHAR* s, WCHAR c);
CESIM_API const WCHAR* wcsrchr(const WCHAR* s, WCHAR c);
CESIM_API WCHAR* wcsrchr(WCHAR* s, WCHAR c);
CESIM_API size_t wcscspn(const WCHAR* s, const WCHAR* set);
CESIM_API size_t wcsspn(const WCHAR* s, const WCHAR* set);
// Case folding as the device's C runtime does it for these routines: A-Z only.
CESIM_API int _wcsicmp(const WCHAR* a, const WCHAR* b);
CESIM_API int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count);
CESIM_API WCHAR towupper(WCHAR c);
CESIM_API WCHAR towlower(WCHAR c);
CESIM_API long _wtol(const WCHAR* s);
CESIM_API int _wtoi(const WCHAR* s);

// Formatting with the directives of the Windows routines: flags - + 0 space #, width, precision
// (both may be *), the sizes h, l, ll and I64, and the types d i u x X o c C s S p n %.
// As in the wide Windows routines, %s and %ls take a WCHAR text, %S and %hs an 8-bit text.
CESIM_API int swprintf(WCHAR* buffer, const WCHAR* format, ...);  // unbounded, as on the device
CESIM_API int vswprintf(WCHAR* buffer, const WCHAR* format, va_list args);
CESIM_API int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
CESIM_API int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
// The user32 pair: at most 1024 units are written, as Windows does.
extern "C" CESIM_API int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
extern "C" CESIM_API int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args);

// Bounded forms (the SDK's strsafe routines): never write past cchDest units, always terminate
// when cchDest is not 0, and answer STRSAFE_E_INSUFFICIENT_BUFFER when the result was cut.
extern "C" CESIM_API HRESULT StringCchCopyW(LPWSTR dest, size_t cchDest, LPCWSTR src);
extern "C" CESIM_API HRESULT StringCchCopyNW(LPWSTR dest, size_t cchDest, LPCWSTR src, size_t cchToCopy);
extern "C" CESIM_API HRESULT StringCchCatW(LPWSTR dest, size_t cchDest, LPCWSTR src);
extern "C" CESIM_API HRESULT StringCchLengthW(LPCWSTR s, size_t cchMax, size_t* pcchLength);
extern "C" CESIM_API HRESULT StringCchPrintfW(LPWSTR dest, size_t cchDest, LPCWSTR format, ...);
extern "C" CESIM_API HRESULT StringCchVPrintfW(LPWSTR dest, size_t cchDest, LPCWSTR format, va_list args);
#define STRSAFE_MAX_CCH 2147483647
