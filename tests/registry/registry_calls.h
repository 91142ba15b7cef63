// Small wrappers of the registry calls that the registry tests make on both platforms and on the
// simulated device alone; each failure names what the call answered.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform.h"

namespace registrytest {

// A text's UTF-16 units as REG_SZ data, low byte first, with its terminator unless told otherwise.
inline std::vector<BYTE> Bytes(const std::basic_string<WCHAR>& text, bool terminated = true) {
  std::vector<BYTE> out;
  for (WCHAR c : text) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>((c >> 8) & 0xFF));
  }
  if (terminated) out.insert(out.end(), {0, 0});
  return out;
}

inline HKEY Create(HKEY parent, const WCHAR* path, DWORD* disposition = nullptr) {
  HKEY key = nullptr;
  const LONG r = RegCreateKeyExW(parent, path, 0, const_cast<LPWSTR>(TEXT("")), REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key, disposition);
  EXPECT_EQ(r, ERROR_SUCCESS) << "RegCreateKeyExW answered " << r;
  return key;
}

struct Queried {
  LONG result;
  DWORD type;
  std::vector<BYTE> data;
};

// A value's type and bytes, asked for its size first as callers do.
inline Queried Query(HKEY key, const WCHAR* name) {
  Queried q{0, 0, {}};
  DWORD size = 0;
  q.result = RegQueryValueExW(key, name, nullptr, &q.type, nullptr, &size);
  if (q.result != ERROR_SUCCESS) return q;
  q.data.resize(size);
  q.result = RegQueryValueExW(key, name, nullptr, &q.type, q.data.data(), &size);
  q.data.resize(size);
  return q;
}

}  // namespace registrytest
