// A growable, heap-owned UTF-16 string with a null state, and its conversions.
#pragma once

#include "platform.h"

class CVOString {
 public:
  CVOString(LPCWSTR text = nullptr);
  CVOString(const CVOString& other);
  CVOString& operator=(const CVOString& other);
  virtual ~CVOString();

  LPWSTR Assign(LPCWSTR text);
  LPWSTR Assign(const CVOString& other);
  // FALSE only when the heap cannot supply the buffer; the string is then left as it was.
  BOOL Grow(DWORD n);
  LPWSTR Append(LPCWSTR text);
  LPWSTR AppendChar(WCHAR c);
  CVOString Concat(LPCWSTR text) const;
  WCHAR GetAt(DWORD index) const;
  CVOString Left(DWORD count) const;
  CVOString Mid(DWORD start, DWORD count = (DWORD)-1) const;
  CVOString Right(LONG count) const;
  // Null when the room cannot be had; the string keeps its old buffer.
  LPWSTR GetBuffer(DWORD n);
  DWORD ReleaseBuffer(DWORD newLength = (DWORD)-1);
  LONG Format(LPCWSTR format, ...);
  LONG Find(LPCWSTR pattern, LONG start = 0) const;
  LONG FindChar(WCHAR c, LONG start = 0) const;
  LONG ReverseFind(LPCWSTR pattern) const;
  LONG FindOneOf(LPCWSTR set) const;
  CVOString& TrimLeft();
  CVOString& TrimRight();
  CVOString& MakeUpper();
  BOOL EqualsNoCase(LPCWSTR text) const;
  BOOL EqualsNoCase(const CVOString& other) const;
  LONG CompareNoCase(LPCWSTR text) const;
  LONG Replace(LPCWSTR pattern, LPCWSTR replacement);

  // Conversions.
  static CVOString Quote(LPCWSTR text);
  static CVOString Unquote(LPCWSTR text);
  static CVOString ToHex(LPCWSTR text);
  static CVOString FromHex(LPCWSTR text);
  static CVOString GetLastErrorText();
  BOOL ToSystemTime(SYSTEMTIME* out, DWORD flags) const;
  BOOL FromSystemTime(const SYSTEMTIME* in, DWORD flags);

  LPCWSTR GetBuffer() const { return m_buffer; }
  DWORD GetLength() const { return m_length; }
  DWORD GetCapacity() const { return m_capacity; }
  bool IsNull() const { return m_buffer == nullptr; }

 private:
  // Replaces the text by the units of text up to count or its first zero unit, whichever is first.
  BOOL AssignPart(LPCWSTR text, DWORD count);
  CVOString Part(DWORD start, DWORD count) const;
  // Units before the first zero unit of a non-null buffer, never past its last unit: what the
  // text is after writes through GetBuffer, whatever m_length says.
  DWORD StoredLength() const;

  LPWSTR m_buffer = nullptr;
  DWORD m_length = 0;
  DWORD m_capacity = 0;
};
