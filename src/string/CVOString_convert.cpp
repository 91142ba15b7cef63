// CVOString conversions: quoting, hexadecimal, the last error's text and dates.
#include "string/CVOString.h"

namespace {

const WCHAR kQuote = 0x0022;
const WCHAR kQuoteText[] = {kQuote, 0};
const WCHAR kEscape[] = TEXT("%22");
const WCHAR kHexDigits[] = TEXT("0123456789ABCDEF");

DWORD HexValue(WCHAR c) {
  if (c >= TEXT('0') && c <= TEXT('9')) return DWORD(c - TEXT('0'));
  if (c >= TEXT('A') && c <= TEXT('F')) return DWORD(c - TEXT('A') + 10);
  return 0;
}

}  // namespace

CVOString CVOString::Quote(LPCWSTR text) {
  CVOString escaped(text);
  escaped.Replace(kQuoteText, kEscape);
  CVOString result(TEXT(""));
  result.AppendChar(kQuote);
  result.Append(escaped.m_buffer);
  result.AppendChar(kQuote);
  return result;
}

CVOString CVOString::Unquote(LPCWSTR text) {
  CVOString t(text);
  if (t.m_length >= 2) {
    if (t.GetAt(0) == kQuote && t.GetAt(t.m_length - 1) == kQuote) t = t.Mid(1, t.m_length - 2);
    t.Replace(kEscape, kQuoteText);
  }
  return t;
}

CVOString CVOString::ToHex(LPCWSTR text) {
  CVOString result(TEXT(""));
  if (text == nullptr) return result;
  for (LPCWSTR p = text; *p != 0; ++p) {
    const DWORD v = DWORD(*p) & 0xFF;
    result.AppendChar(kHexDigits[v >> 4]);
    result.AppendChar(kHexDigits[v & 0xF]);
  }
  return result;
}

CVOString CVOString::FromHex(LPCWSTR text) {
  CVOString t(text);
  t.MakeUpper();
  CVOString output(TEXT(""));
  if (t.m_length % 2 != 0) return output;
  for (DWORD i = 0; i + 1 < t.m_length; i += 2)
    output.AppendChar(WCHAR(HexValue(t.GetAt(i)) * 16 + HexValue(t.GetAt(i + 1))));
  // Made from the output's text, so a decoded zero unit ends the result.
  return CVOString(output.m_buffer);
}

CVOString CVOString::GetLastErrorText() {
  LPWSTR message = nullptr;
  const DWORD units = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                                     GetLastError(), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                     reinterpret_cast<LPWSTR>(&message), 0, nullptr);
  if (units == 0 || message == nullptr) return CVOString();
  CVOString result(message);
  LocalFree(message);
  return result;
}

BOOL CVOString::ToSystemTime(SYSTEMTIME* out, DWORD flags) const {
  DATE date = 0;
  // A null string is parsed as the empty text, which is no date. Some SDKs declare the text
  // writable, so it is passed as such.
  WCHAR empty[1] = {0};
  const HRESULT hr = VarDateFromStr(m_buffer != nullptr ? m_buffer : empty, LOCALE_USER_DEFAULT, flags, &date);
  if (FAILED(hr)) {
    if (hr == DISP_E_TYPEMISMATCH)
      OutputDebugStringW(TEXT("CVOString::ToSystemTime() Failed - Type Mismatch\n"));
    else if (hr == DISP_E_OVERFLOW)
      OutputDebugStringW(TEXT("CVOString::ToSystemTime() Failed - Overflow\n"));
    else
      OutputDebugStringW(TEXT("CVOString::ToSystemTime() Failed\n"));
    return FALSE;
  }
  VariantTimeToSystemTime(date, out);
  return TRUE;
}

BOOL CVOString::FromSystemTime(const SYSTEMTIME* in, DWORD flags) {
  DATE date = 0;
  SYSTEMTIME copy;
  if (in == nullptr) return FALSE;
  copy = *in;
  // An invalid record has no date to format; formatting the untouched 0 would claim one.
  if (!SystemTimeToVariantTime(&copy, &date)) return FALSE;
  BSTR text = nullptr;
  BOOL done = FALSE;
  if (VarBstrFromDate(date, LOCALE_USER_DEFAULT, flags, &text) == S_OK && text != nullptr) {
    Assign(text);
    done = m_buffer != nullptr && wcscmp(m_buffer, text) == 0;
  }
  SysFreeString(text);
  return done;
}
