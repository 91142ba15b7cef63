#include "skin/text_contrast.h"

#include <algorithm>
#include <cmath>

namespace zendrel {
namespace {

double Linear(BYTE component) {
  const double c = component / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double RelativeLuminance(COLORREF colour) {
  return 0.2126 * Linear(GetRValue(colour)) + 0.7152 * Linear(GetGValue(colour)) + 0.0722 * Linear(GetBValue(colour));
}

double ContrastRatio(double luminanceA, double luminanceB) {
  const double lighter = std::max(luminanceA, luminanceB), darker = std::min(luminanceA, luminanceB);
  return (lighter + 0.05) / (darker + 0.05);
}

double MedianLuminance(const std::vector<COLORREF>& pixels) {
  if (pixels.empty()) return -1;
  std::vector<double> luminances;
  luminances.reserve(pixels.size());
  for (COLORREF c : pixels) luminances.push_back(RelativeLuminance(c));
  const size_t middle = luminances.size() / 2;
  std::nth_element(luminances.begin(), luminances.begin() + middle, luminances.end());
  return luminances[middle];
}

}  // namespace zendrel
