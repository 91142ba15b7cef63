// The contact sheet: the skin at 0, 10, ..., 100 percent and at the unknown level (255), on
// battery and on external power, unselected and selected, each cell labelled.
#pragma once

#include <string>

#include "skin/skin_renderer.h"

namespace zendrel {

struct ContactSheet {
  HDC dc;  // a screen DC the caller deletes
  int width, height;
  int cells, cellWidth, cellHeight;
};

// state gives the rates and the time style; each cell sets its own level, source and selection.
ContactSheet PaintContactSheet(SkinRenderer& renderer, const std::string& layoutName, CellState state, int scale);

}  // namespace zendrel
