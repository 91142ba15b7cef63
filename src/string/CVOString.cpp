// CVOString storage: growth, assignment, appending and the parts of a string.
#include "string/CVOString.h"

#include <new>

namespace {

// Growth adds a fixed slack, never doubles.
constexpr DWORD kSlack = 16;
// The largest request whose size in bytes still fits a 32-bit size.
constexpr DWORD kMaxRequest = 0x7FFFFFFFu / sizeof(WCHAR) - kSlack;

// Units up to the first zero unit, looking at no more than limit units.
DWORD BoundedLength(LPCWSTR text, DWORD limit) {
  DWORD n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

}  // namespace

CVOString::CVOString(LPCWSTR text) { Assign(text); }

CVOString::CVOString(const CVOString& other) { Assign(other); }

CVOString& CVOString::operator=(const CVOString& other) {
  Assign(other);
  return *this;
}

CVOString::~CVOString() { delete[] m_buffer; }

BOOL CVOString::Grow(DWORD n) {
  if (m_capacity >= n + 1 && n + 1 != 0) return TRUE;
  if (n > kMaxRequest) return FALSE;
  const DWORD capacity = n + kSlack;
  LPWSTR buffer = new (std::nothrow) WCHAR[capacity];
  if (buffer == nullptr) return FALSE;
  memset(buffer, 0, capacity * sizeof(WCHAR));
  if (m_buffer != nullptr) {
    memmove(buffer, m_buffer, m_capacity * sizeof(WCHAR));
    delete[] m_buffer;
  }
  m_buffer = buffer;
  m_capacity = capacity;
  return TRUE;
}

DWORD CVOString::StoredLength() const { return BoundedLength(m_buffer, m_capacity - 1); }

BOOL CVOString::AssignPart(LPCWSTR text, DWORD count) {
  const DWORD length = BoundedLength(text, count);
  // A text inside the buffer is shorter than the capacity, so Grow keeps the buffer and the
  // move below stays within it.
  if (!Grow(length)) return FALSE;
  memmove(m_buffer, text, length * sizeof(WCHAR));
  m_buffer[length] = 0;
  m_length = length;
  return TRUE;
}

LPWSTR CVOString::Assign(LPCWSTR text) {
  if (text == nullptr) {
    delete[] m_buffer;
    m_buffer = nullptr;
    m_length = 0;
    m_capacity = 0;
    return nullptr;
  }
  AssignPart(text, (DWORD)-1);
  return m_buffer;
}

// The other's text is measured within its buffer, which writes through GetBuffer may have filled.
LPWSTR CVOString::Assign(const CVOString& other) {
  if (other.m_buffer == nullptr) return Assign((LPCWSTR)nullptr);
  AssignPart(other.m_buffer, other.StoredLength());
  return m_buffer;
}

LPWSTR CVOString::Append(LPCWSTR text) {
  if (m_buffer == nullptr) return Assign(text);
  if (text == nullptr) return m_buffer;
  // A text taken from this very buffer is found again after a move, and is measured within it.
  const bool inside = text >= m_buffer && text < m_buffer + m_capacity;
  const DWORD offset = inside ? DWORD(text - m_buffer) : 0;
  const size_t added = inside ? BoundedLength(text, m_capacity - 1 - offset) : wcslen(text);
  // Appending happens at the first zero unit, which a counted zero from AppendChar may precede
  // and text written through GetBuffer may follow: the growth is sized from there.
  const DWORD stored = StoredLength();
  if (ULONGLONG(stored) + added > kMaxRequest || !Grow(stored + DWORD(added))) return m_buffer;
  if (inside) text = m_buffer + offset;
  memmove(m_buffer + stored, text, added * sizeof(WCHAR));
  m_buffer[stored + added] = 0;
  m_length = stored + DWORD(added);
  return m_buffer;
}

LPWSTR CVOString::AppendChar(WCHAR c) {
  if (!Grow(m_length + 2)) return m_buffer;
  ++m_length;
  m_buffer[m_length] = 0;
  m_buffer[m_length - 1] = c;
  return m_buffer;
}

CVOString CVOString::Concat(LPCWSTR text) const {
  CVOString result(*this);
  result.Append(text);
  return result;
}

WCHAR CVOString::GetAt(DWORD index) const { return index < m_length ? m_buffer[index] : 0; }

// The part is made from its text, so its length is measured and its capacity its own.
CVOString CVOString::Part(DWORD start, DWORD count) const {
  CVOString result;
  result.AssignPart(m_buffer != nullptr ? m_buffer + start : TEXT(""), count);
  return result;
}

CVOString CVOString::Left(DWORD count) const {
  if (count >= m_length) return *this;
  return Part(0, count);
}

CVOString CVOString::Mid(DWORD start, DWORD count) const {
  if (start > m_length) return Part(0, 0);
  // Compared without wrapping, so a huge count cannot reach past the text.
  if (count == (DWORD)-1 || ULONGLONG(start) + count > m_length) count = m_length - start;
  return Part(start, count);
}

CVOString CVOString::Right(LONG count) const {
  if (LONGLONG(count) > LONGLONG(m_length)) return *this;
  if (count <= 0) return Part(0, 0);
  return Mid(m_length - DWORD(count));
}

LPWSTR CVOString::GetBuffer(DWORD n) {
  if (n == (DWORD)-1 || !Grow(n + 1)) return nullptr;
  return m_buffer;
}

DWORD CVOString::ReleaseBuffer(DWORD newLength) {
  if (m_buffer == nullptr || m_capacity == 0) return 0;
  if (newLength == (DWORD)-1) {
    m_length = StoredLength();
    m_buffer[m_length] = 0;
  } else {
    m_length = newLength < m_capacity - 1 ? newLength : m_capacity - 1;
    m_buffer[m_length] = 0;
  }
  return m_length;
}

LONG CVOString::Format(LPCWSTR format, ...) {
  const DWORD kRoom = 2048;
  if (GetBuffer(kRoom) == nullptr) return LONG(m_length);
  va_list args;
  va_start(args, format);
  // wvsprintfW's own directives; it writes at most 1024 units with the terminator, well inside the
  // room asked for.
  wvsprintfW(m_buffer, format, args);
  va_end(args);
  return LONG(ReleaseBuffer((DWORD)-1));
}
