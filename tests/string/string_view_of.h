// How tests look at a CVOString: its text, and a readable account of its whole state.
#pragma once

#include <string>

#include "string/CVOString.h"

inline std::u16string TextOf(const CVOString& s) {
  return s.IsNull() ? std::u16string() : std::u16string(s.GetBuffer(), s.GetLength());
}

inline std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    }
  }
  return out;
}

inline std::string Describe(const CVOString& s) {
  if (s.IsNull()) return "null (length " + std::to_string(s.GetLength()) + ", capacity " +
                         std::to_string(s.GetCapacity()) + ")";
  return "'" + Narrow(TextOf(s)) + "' (length " + std::to_string(s.GetLength()) + ", capacity " +
         std::to_string(s.GetCapacity()) + ")";
}

// A fixed text of n units, for sizes the cases need.
inline std::u16string Units(size_t n, char16_t c = u'q') { return std::u16string(n, c); }
