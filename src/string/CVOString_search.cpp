// CVOString searching, comparing, trimming, case and replacing.
#include "string/CVOString.h"

LONG CVOString::Find(LPCWSTR pattern, LONG start) const {
  if (start < 0) start = 0;
  if (m_buffer == nullptr || pattern == nullptr || DWORD(start) > m_length) return -1;
  const WCHAR* hit = wcsstr(m_buffer + start, pattern);
  return hit != nullptr ? LONG(hit - m_buffer) : -1;
}

LONG CVOString::FindChar(WCHAR c, LONG start) const {
  const WCHAR text[2] = {c, 0};
  return Find(text, start);
}

LONG CVOString::ReverseFind(LPCWSTR pattern) const {
  LONG result = -1;
  for (LONG position = 0;;) {
    const LONG hit = Find(pattern, position);
    if (hit < 0) return result;
    result = hit;
    position = hit + 1;
  }
}

LONG CVOString::FindOneOf(LPCWSTR set) const {
  if (m_buffer == nullptr || m_capacity == 0 || set == nullptr) return -1;
  const DWORD i = (DWORD)wcscspn(m_buffer, set);
  return i == m_length ? -1 : LONG(i);
}

// Trimming only shortens the text, so it is done in place and needs no allocation; the units
// it frees are zeroed, as removing one unit at a time would leave them.
CVOString& CVOString::TrimLeft() {
  DWORD n = 0;
  while (n < m_length && m_buffer[n] == TEXT(' ')) ++n;
  if (n == 0) return *this;
  // The rest is measured, as a part is: a counted zero unit ends the text there.
  DWORD rest = 0;
  while (rest < m_length - n && m_buffer[n + rest] != 0) ++rest;
  memmove(m_buffer, m_buffer + n, rest * sizeof(WCHAR));
  memset(m_buffer + rest, 0, (m_length - rest) * sizeof(WCHAR));
  m_length = rest;
  return *this;
}

CVOString& CVOString::TrimRight() {
  if (m_length == 0 || m_buffer[m_length - 1] != TEXT(' ')) return *this;
  // The first cut measures the text, as a part does: a counted zero unit ends it there. What is
  // left holds no zero unit, so further cuts are plain.
  DWORD n = 0;
  while (n < m_length - 1 && m_buffer[n] != 0) ++n;
  while (n > 0 && m_buffer[n - 1] == TEXT(' ')) --n;
  memset(m_buffer + n, 0, (m_length - n) * sizeof(WCHAR));
  m_length = n;
  return *this;
}

CVOString& CVOString::MakeUpper() {
  for (DWORD i = 0; i < m_length; ++i) {
    if (m_buffer[i] >= 0x61 && m_buffer[i] <= 0x7A) m_buffer[i] = WCHAR(m_buffer[i] - 0x20);
  }
  return *this;
}

BOOL CVOString::EqualsNoCase(LPCWSTR text) const {
  if (m_buffer == nullptr) return text == nullptr || text[0] == 0;
  if (text == nullptr) return FALSE;
  return _wcsicmp(text, m_buffer) == 0;
}

// A null string equals an empty one, but an empty string does not equal a null one.
BOOL CVOString::EqualsNoCase(const CVOString& other) const {
  if (m_buffer == nullptr) return other.m_length == 0;
  if (other.m_buffer == nullptr) return FALSE;
  return _wcsicmp(other.m_buffer, m_buffer) == 0;
}

LONG CVOString::CompareNoCase(LPCWSTR text) const {
  if (m_buffer == nullptr) return text == nullptr ? 0 : -1;
  if (text == nullptr) return 1;
  return _wcsicmp(m_buffer, text);
}

LONG CVOString::Replace(LPCWSTR pattern, LPCWSTR replacement) {
  // Copies, since either text may lie inside this string's own buffer.
  const CVOString from(pattern);
  const CVOString to(replacement);
  if (from.IsNull() != (pattern == nullptr) || to.IsNull() != (replacement == nullptr)) return 0;
  if (to.Find(from.m_buffer, 0) >= 0 || from.m_length == 0) return 0;

  LONG count = 0;
  for (LONG position = -1;;) {
    position = Find(from.m_buffer, position + 1);
    if (position < 0) break;
    const CVOString rest = Mid(DWORD(position) + from.m_length);
    const CVOString left = Left(DWORD(position));
    if (rest.IsNull() || left.IsNull()) break;
    // The text becomes the left part, then the replacement, then the rest, growing as those
    // appends would; the room is taken first, so a failed allocation changes nothing.
    const DWORD withReplacement = left.m_length + to.m_length;
    if (!Grow(withReplacement) || !Grow(withReplacement + rest.m_length)) break;
    Assign(left.m_buffer);
    Append(to.m_buffer);
    Append(rest.m_buffer);
    ++count;
  }
  return count;
}
