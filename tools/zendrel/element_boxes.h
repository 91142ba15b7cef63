// Where each element of the plug-in lands in one state, for the studio's outlines: the pictures
// at their sizes and positions, the texts at the extent they were drawn with.
#pragma once

#include <string>
#include <vector>

#include "skin_renderer.h"

namespace zendrel {

struct ElementBox {
  std::string name;  // background, gauge, icon, percent, time
  int x, y, w, h;
};

std::vector<ElementBox> ElementBoxes(SkinRenderer& renderer, const CellState& state);

}  // namespace zendrel
