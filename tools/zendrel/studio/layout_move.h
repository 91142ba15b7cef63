// Moving one element of a layout by editing its text: only the x and y values change, every other
// byte of the file (comments, spacing, attribute order, the encoding) stays as it was.
#pragma once

#include <stdexcept>
#include <string>

namespace zendrel {

// Why a move cannot be written; the file is left alone.
struct LayoutEditError : std::runtime_error {
  explicit LayoutEditError(const std::string& message) : std::runtime_error(message) {}
};

// The layout's bytes with the element `element` (a child of the plug-in's node) at x, y. `index`
// counts that element's occurrences among the node's children from 0; the plug-in reads them all
// and the last value of each attribute wins, so only the last occurrence can be moved: x and y
// are written where the plug-in takes them from (the last occurrence that has the attribute), or
// added after the last attribute of the last occurrence. UTF-8 and UTF-16 (with its byte-order
// mark) alike. Throws LayoutEditError.
std::string MoveElementInLayout(const std::string& bytes, const std::string& element, int index, int x, int y);

}  // namespace zendrel
