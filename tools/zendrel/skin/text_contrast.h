// How readable a text is over what lies under it: WCAG 2's relative luminance and contrast ratio.
#pragma once

#include <vector>

#include "platform.h"

namespace zendrel {

// Below this ratio a text is hard to read (WCAG's least for large text and for graphics).
constexpr double kLeastContrast = 3.0;

// 0 for black to 1 for white, from the colour's sRGB components made linear.
double RelativeLuminance(COLORREF colour);
// (lighter + 0.05) / (darker + 0.05): 1 for the same luminance to 21 for black on white.
double ContrastRatio(double luminanceA, double luminanceB);
// The median of the pixels' luminances, so that a thin line or a few bright pixels under a text do
// not decide it; -1 when there are no pixels.
double MedianLuminance(const std::vector<COLORREF>& pixels);

}  // namespace zendrel
