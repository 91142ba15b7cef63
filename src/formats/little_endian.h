// Little-endian 32-bit values in a byte image: how every fixed layout of the plug-in stores its
// numbers, so 32- and 64-bit builds produce the same bytes.
#pragma once

#include "platform.h"

inline void PutLittleEndian32(BYTE* at, DWORD value) {
  at[0] = (BYTE)(value & 0xFF);
  at[1] = (BYTE)((value >> 8) & 0xFF);
  at[2] = (BYTE)((value >> 16) & 0xFF);
  at[3] = (BYTE)((value >> 24) & 0xFF);
}

inline DWORD GetLittleEndian32(const BYTE* at) {
  return (DWORD)at[0] | ((DWORD)at[1] << 8) | ((DWORD)at[2] << 16) | ((DWORD)at[3] << 24);
}
