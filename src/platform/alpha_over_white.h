// The decoder's one rule for transparency, on every platform: each pixel is blended over white in
// plain (not linear-light) arithmetic, rounded to nearest, and comes out opaque: transparent is
// white, half-transparent black (alpha 128) is 127,127,127.
#pragma once

#include "platform.h"

// pixels holds count pixels of four bytes B, G, R, A with straight (not premultiplied) alpha.
inline void BlendOverWhite(BYTE* pixels, unsigned long count) {
  for (unsigned long i = 0; i < count; i++, pixels += 4) {
    const unsigned a = pixels[3];
    if (a == 255) continue;
    for (int c = 0; c < 3; c++) pixels[c] = BYTE((pixels[c] * a + 255 * (255 - a) + 127) / 255);
    pixels[3] = 255;
  }
}
