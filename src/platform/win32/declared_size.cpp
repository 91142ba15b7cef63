/*
 * Tells the format from the leading bytes, then reads PNG and GIF sizes at fixed offsets, while a
 * JPEG is walked segment by segment to its frame header. Lengths are checked before the reads, so
 * truncated data gives false.
 */
#include "declared_size.h"

#include <string.h>

namespace {

UINT BigEndian16(const BYTE* p) { return (UINT(p[0]) << 8) | p[1]; }
UINT BigEndian32(const BYTE* p) { return (UINT(p[0]) << 24) | (UINT(p[1]) << 16) | (UINT(p[2]) << 8) | p[3]; }

// A start-of-frame marker: C0 to CF, except DHT (C4), JPG (C8) and DAC (CC).
bool IsStartOfFrame(BYTE marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool JpegSize(const BYTE* data, DWORD size, UINT* width, UINT* height) {
  DWORD at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return false;
    const BYTE marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      // Steps one byte, so the last FF of a run pairs with the marker code.
      at++;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return false;  // scan or end before any frame header
    const UINT length = BigEndian16(data + at + 2);
    if (length < 2) return false;
    if (IsStartOfFrame(marker)) {
      // Marker, length and precision take five bytes, then height and width two each.
      if (at + 9 > size) return false;
      *height = BigEndian16(data + at + 5);
      *width = BigEndian16(data + at + 7);
      return true;
    }
    // The length counts its own two bytes but not the marker: from 2, length 16 leads to 20.
    at += 2 + length;
  }
  return false;
}

}  // namespace

bool DeclaredPictureSize(const BYTE* data, DWORD size, UINT* width, UINT* height) {
  *width = 0;
  *height = 0;
  static const BYTE kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  bool found = false;
  if (size >= 24 && memcmp(data, kPng, 8) == 0 && memcmp(data + 12, "IHDR", 4) == 0) {
    *width = BigEndian32(data + 16);
    *height = BigEndian32(data + 20);
    found = true;
  } else if (size >= 4 && data[0] == 0xFF && data[1] == 0xD8) {
    found = JpegSize(data, size, width, height);
  } else if (size >= 10 && memcmp(data, "GIF", 3) == 0) {
    *width = UINT(data[6]) | (UINT(data[7]) << 8);
    *height = UINT(data[8]) | (UINT(data[9]) << 8);
    found = true;
  }
  // On false the outputs may still be set: a 0 by 20 GIF leaves height 20.
  return found && *width != 0 && *height != 0;
}
