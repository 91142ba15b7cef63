// One formatting engine for every wide printf form of the device: swprintf, _snwprintf, the
// user32 wsprintfW pair and the strsafe StringCchPrintfW. Each form differs only in how it
// bounds and terminates what the engine produces.
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "../device_internal.h"

namespace {

// Collects output units; units past the capacity are counted but not stored.
struct Sink {
  WCHAR* buffer;
  size_t capacity;
  size_t length = 0;
  void Put(WCHAR c) {
    if (length < capacity) buffer[length] = c;
    ++length;
  }
  void Repeat(WCHAR c, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(c);
  }
};

// 8-bit texts are taken in the device's ANSI code page, 1252 (Latin-1 but for 0x80-0x9F).
WCHAR FromAnsi(unsigned char b) {
  static const char16_t k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  return (b >= 0x80 && b < 0xA0) ? k80[b - 0x80] : static_cast<WCHAR>(b);
}

enum class Size { Default, Short, Long, LongLong, Pointer };

// The C runtime's forms (swprintf, _snwprintf, StringCchPrintfW) take the C directives; user32's
// wsprintfW pair takes only the ones wvsprintfW documents: flags '-', '#' and '0', a width and a
// precision in digits, the sizes h, l and I64, and the types c C d i s S u x X p. Anything else is
// printed as it stands.
enum class Dialect { CRuntime, User32 };

struct Directive {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  size_t width = 0;
  int precision = -1;  // -1: none given
  Size size = Size::Default;
};

void PadField(Sink& out, const Directive& directive, size_t bodyLength, bool before) {
  if (directive.width > bodyLength && directive.left != before) out.Repeat(u' ', directive.width - bodyLength);
}

void PutText(Sink& out, const Directive& directive, const WCHAR* wide, const char* narrow) {
  static const char16_t kNull[] = u"(null)";
  if (!wide && !narrow) wide = kNull;
  size_t n = 0;
  const size_t limit = directive.precision >= 0 ? static_cast<size_t>(directive.precision) : SIZE_MAX;
  if (wide) {
    while (n < limit && wide[n]) ++n;
  } else {
    while (n < limit && narrow[n]) ++n;
  }
  PadField(out, directive, n, true);
  for (size_t i = 0; i < n; ++i) out.Put(wide ? wide[i] : FromAnsi(static_cast<unsigned char>(narrow[i])));
  PadField(out, directive, n, false);
}

void PutInteger(Sink& out, const Directive& directive, uint64_t magnitude, bool negative, bool isSigned, unsigned base,
                bool upper, Dialect dialect) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char body[32];
  size_t n = 0;
  for (uint64_t v = magnitude; v; v /= base) body[n++] = digits[v % base];
  // Precision is the least count of digits; in C precision 0 prints nothing for the value 0, while
  // wvsprintfW always prints at least one digit.
  size_t minDigits = directive.precision >= 0 ? static_cast<size_t>(directive.precision) : 1;
  if (dialect == Dialect::User32 && minDigits == 0) minDigits = 1;
  if (base == 8 && directive.alt && minDigits <= n) minDigits = n + 1;  // '#' gives octal a leading 0
  const size_t zeros = minDigits > n ? minDigits - n : 0;

  char prefix[3] = {0, 0, 0};
  size_t prefixLength = 0;
  if (isSigned) {
    if (negative) prefix[prefixLength++] = '-';
    else if (directive.plus) prefix[prefixLength++] = '+';
    else if (directive.space) prefix[prefixLength++] = ' ';
  } else if (base == 16 && directive.alt && magnitude != 0) {
    prefix[prefixLength++] = '0';
    prefix[prefixLength++] = upper ? 'X' : 'x';
  }
  size_t length = prefixLength + zeros + n;
  size_t fill = 0;  // zeros from the '0' flag, which precision and '-' switch off
  if (directive.zero && !directive.left && directive.precision < 0 && directive.width > length) {
    fill = directive.width - length;
    length = directive.width;
  }
  PadField(out, directive, length, true);
  for (size_t i = 0; i < prefixLength; ++i) out.Put(static_cast<WCHAR>(prefix[i]));
  out.Repeat(u'0', fill + zeros);
  while (n) out.Put(static_cast<WCHAR>(body[--n]));
  PadField(out, directive, length, false);
}

// Floating point is left to the C library and widened; the forms are ASCII.
void PutFloat(Sink& out, const Directive& directive, WCHAR type, double value) {
  char format[32];
  char* f = format;
  *f++ = '%';
  if (directive.left) *f++ = '-';
  if (directive.plus) *f++ = '+';
  if (directive.space) *f++ = ' ';
  if (directive.zero) *f++ = '0';
  if (directive.alt) *f++ = '#';
  *f++ = '*';
  *f++ = '.';
  *f++ = '*';
  *f++ = static_cast<char>(type);
  *f = 0;
  const int width = directive.width > 512 ? 512 : static_cast<int>(directive.width);
  const int precision = directive.precision < 0 ? 6 : (directive.precision > 512 ? 512 : directive.precision);
  char text[1200];
  const int n = std::snprintf(text, sizeof text, format, width, precision, value);
  for (int i = 0; i < n && i < static_cast<int>(sizeof text) - 1; ++i) out.Put(static_cast<WCHAR>(text[i]));
}

size_t ClampCount(uint64_t v) { return v > INT_MAX ? INT_MAX : static_cast<size_t>(v); }

// What a directive's type prints when the dialect has no such type: the character itself.
void PutLiteral(Sink& out, const Directive& directive, WCHAR type) {
  PadField(out, directive, 1, true);
  out.Put(type);
  PadField(out, directive, 1, false);
}

bool IsUser32Type(WCHAR type) {
  switch (type) {
    case u'c': case u'C': case u'd': case u'i': case u's': case u'S': case u'u': case u'x': case u'X': case u'p':
      return true;
    default:
      return false;
  }
}

// The arguments in a form the steps below can share: a va_list handed on by value may not be read
// again once a callee has read from it.
struct Arguments {
  va_list list;
};

// The flags after '%'; the C runtime's '+' and ' ' are not wvsprintfW's.
const WCHAR* ReadFlags(const WCHAR* p, bool c, Directive& directive) {
  for (;; ++p) {
    if (*p == u'-') directive.left = true;
    else if (*p == u'+' && c) directive.plus = true;
    else if (*p == u' ' && c) directive.space = true;
    else if (*p == u'0') directive.zero = true;
    else if (*p == u'#') directive.alt = true;
    else return p;
  }
}

// Digits up to INT_MAX; past it the count stays where it was.
const WCHAR* ReadCount(const WCHAR* p, uint64_t& count) {
  count = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) count = count > INT_MAX ? count : count * 10 + (*p - u'0');
  return p;
}

// The width and the precision, each written or, in the C runtime, taken from an argument ('*').
const WCHAR* ReadWidthAndPrecision(const WCHAR* p, bool c, Arguments& args, Directive& directive) {
  if (*p == u'*' && c) {
    const int w = va_arg(args.list, int);
    if (w < 0) directive.left = true;
    directive.width = w < 0 ? ClampCount(-static_cast<int64_t>(w)) : static_cast<size_t>(w);
    ++p;
  } else {
    uint64_t w;
    p = ReadCount(p, w);
    directive.width = ClampCount(w);
  }
  if (*p != u'.') return p;
  ++p;
  if (*p == u'*' && c) {
    const int prec = va_arg(args.list, int);
    directive.precision = prec < 0 ? -1 : prec;
    return p + 1;
  }
  uint64_t prec;
  p = ReadCount(p, prec);
  directive.precision = static_cast<int>(ClampCount(prec));
  return p;
}

const WCHAR* ReadSize(const WCHAR* p, bool c, Directive& directive) {
  if (*p == u'h') {
    directive.size = Size::Short;
    return p + 1;
  }
  if (*p == u'l' && p[1] == u'l' && c) {
    directive.size = Size::LongLong;
    return p + 2;
  }
  if (*p == u'l' || (*p == u'w' && c)) {
    directive.size = Size::Long;
    return p + 1;
  }
  if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
    directive.size = Size::LongLong;
    return p + 3;
  }
  if (*p == u'I' && p[1] == u'3' && p[2] == u'2' && c) {
    directive.size = Size::Long;
    return p + 3;
  }
  if (*p == u'I' && c) {
    directive.size = Size::Pointer;
    return p + 1;
  }
  return p;
}

void PutSignedArgument(Sink& out, const Directive& directive, Arguments& args, Dialect dialect) {
  int64_t v;
  // The device's long is 32 bits: %ld takes a 32-bit value.
  if (directive.size == Size::LongLong) v = va_arg(args.list, long long);
  else if (directive.size == Size::Pointer) v = va_arg(args.list, intptr_t);
  else if (directive.size == Size::Short) v = static_cast<short>(va_arg(args.list, int));
  else v = va_arg(args.list, int);
  const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  PutInteger(out, directive, magnitude, v < 0, true, 10, false, dialect);
}

void PutUnsignedArgument(Sink& out, const Directive& directive, WCHAR type, Arguments& args, Dialect dialect) {
  uint64_t v;
  if (directive.size == Size::LongLong) v = va_arg(args.list, unsigned long long);
  else if (directive.size == Size::Pointer) v = va_arg(args.list, uintptr_t);
  else if (directive.size == Size::Short) v = static_cast<unsigned short>(va_arg(args.list, unsigned int));
  else v = va_arg(args.list, unsigned int);
  const unsigned base = type == u'u' ? 10 : (type == u'o' ? 8 : 16);
  PutInteger(out, directive, v, false, false, base, type == u'X', dialect);
}

void PutPointerArgument(Sink& out, const Directive& directive, Arguments& args, Dialect dialect) {
  Directive pointer = directive;
  pointer.precision = static_cast<int>(sizeof(void*) * 2);
  pointer.alt = false;
  PutInteger(out, pointer, reinterpret_cast<uintptr_t>(va_arg(args.list, void*)), false, false, 16, true, dialect);
}

void PutCharacterArgument(Sink& out, const Directive& directive, WCHAR type, Arguments& args, Dialect dialect) {
  const int v = va_arg(args.list, int);
  // In the wide routines %c is a WCHAR and %C an 8-bit character; h and l choose explicitly.
  const bool narrow = directive.size == Size::Short || (type == u'C' && directive.size != Size::Long);
  const WCHAR unit = narrow ? FromAnsi(static_cast<unsigned char>(v)) : static_cast<WCHAR>(v);
  // wvsprintfW passes over a character whose value is zero.
  if (unit == 0 && dialect == Dialect::User32) return;
  PadField(out, directive, 1, true);
  out.Put(unit);
  PadField(out, directive, 1, false);
}

void PutTextArgument(Sink& out, const Directive& directive, WCHAR type, Arguments& args) {
  const bool narrow = directive.size == Size::Short || (type == u'S' && directive.size != Size::Long);
  if (narrow) PutText(out, directive, nullptr, va_arg(args.list, const char*));
  else PutText(out, directive, va_arg(args.list, const WCHAR*), nullptr);
  // PutText prints "(null)" when both are null, which is what a null narrow text needs too.
}

// One directive's output, its argument taken by its type.
void PutArgument(Sink& out, const Directive& directive, WCHAR type, Arguments& args, Dialect dialect) {
  switch (type) {
    case u'd':
    case u'i':
      PutSignedArgument(out, directive, args, dialect);
      break;
    case u'u':
    case u'x':
    case u'X':
    case u'o':
      PutUnsignedArgument(out, directive, type, args, dialect);
      break;
    case u'p':
      PutPointerArgument(out, directive, args, dialect);
      break;
    case u'c':
    case u'C':
      PutCharacterArgument(out, directive, type, args, dialect);
      break;
    case u's':
    case u'S':
      PutTextArgument(out, directive, type, args);
      break;
    case u'n':
      // Never written through: the Microsoft C runtime refuses %n by default, and wvsprintfW has
      // no such type. The pointer is taken so that the arguments after it stay in step.
      va_arg(args.list, void*);
      break;
    case u'e':
    case u'E':
    case u'f':
    case u'g':
    case u'G':
      PutFloat(out, directive, type, va_arg(args.list, double));
      break;
    default:
      // An unknown type prints itself, as the Windows routines do ("%%" is the usual case).
      PutLiteral(out, directive, type);
      break;
  }
}

void FormatInto(Sink& out, const WCHAR* format, va_list list, Dialect dialect) {
  const bool c = dialect == Dialect::CRuntime;
  Arguments args;
  va_copy(args.list, list);
  const WCHAR* p = format;
  while (*p) {
    if (*p != u'%') {
      out.Put(*p++);
      continue;
    }
    Directive directive;
    p = ReadFlags(p + 1, c, directive);
    p = ReadWidthAndPrecision(p, c, args, directive);
    p = ReadSize(p, c, directive);
    const WCHAR type = *p;
    if (!type) break;  // a lone '%' at the end prints nothing
    ++p;
    if (!c && !IsUser32Type(type)) PutLiteral(out, directive, type);
    else PutArgument(out, directive, type, args, dialect);
  }
  va_end(args.list);
}

int ClampResult(size_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

}  // namespace

int vswprintf(WCHAR* buffer, const WCHAR* format, va_list args) {
  Sink out{buffer, SIZE_MAX};
  FormatInto(out, format, args, Dialect::CRuntime);
  buffer[out.length] = 0;
  return ClampResult(out.length);
}

int swprintf(WCHAR* buffer, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vswprintf(buffer, format, args);
  va_end(args);
  return n;
}

// The Microsoft form: the terminator only when it fits; -1 when the text was cut.
int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  Sink out{buffer, count};
  FormatInto(out, format, args, Dialect::CRuntime);
  if (out.length < count) buffer[out.length] = 0;
  return out.length > count ? -1 : ClampResult(out.length);
}

int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = _vsnwprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

// user32 writes at most 1024 units with the terminator, cutting a longer text quietly.
extern "C" int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args) {
  const size_t kLimit = 1024;
  Sink out{buffer, kLimit - 1};
  FormatInto(out, format, args, Dialect::User32);
  const size_t written = out.length < kLimit - 1 ? out.length : kLimit - 1;
  buffer[written] = 0;
  return static_cast<int>(written);
}

extern "C" int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  const int n = wvsprintfW(buffer, format, args);
  va_end(args);
  return n;
}

extern "C" HRESULT StringCchVPrintfW(LPWSTR dest, size_t cchDest, LPCWSTR format, va_list args) {
  if (!dest || cchDest == 0 || cchDest > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  if (!format) {
    dest[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  Sink out{dest, cchDest - 1};
  FormatInto(out, format, args, Dialect::CRuntime);
  if (out.length > cchDest - 1) {
    dest[cchDest - 1] = 0;
    return STRSAFE_E_INSUFFICIENT_BUFFER;
  }
  dest[out.length] = 0;
  return S_OK;
}

extern "C" HRESULT StringCchPrintfW(LPWSTR dest, size_t cchDest, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  const HRESULT hr = StringCchVPrintfW(dest, cchDest, format, args);
  va_end(args);
  return hr;
}
