// Where each element of the plug-in lands, for the studio's outlines and lint's checks of the
// plug-in's rectangle: the pictures at their sizes and the places the plug-in keeps for them,
// the texts at the extent they were drawn with.
#pragma once

#include <string>
#include <vector>

#include "skin/skin_renderer.h"

namespace zendrel {

struct ElementBox {
  std::string name;  // background, gauge, icon, percent, time
  int x, y, w, h;
};

// The pictures' boxes from the PersistBlock of an object configured from the layout, for the
// selected or the unselected variant; pictures that do not load have none.
std::vector<ElementBox> PictureBoxes(const std::vector<uint8_t>& kept, bool selected, int bitsPerPixel);
// The texts' boxes from what one paint drew (the percent is drawn before the time).
std::vector<ElementBox> TextBoxes(const std::vector<uint8_t>& kept, const std::vector<DrawnText>& drawn);

// Where a box's element is written in the layout, for the studio's links between picture and text.
struct ElementSource {
  std::string element;     // its tag (skin, state, percent, time); "" for the background, an attribute of the node
  int index = -1;          // the last of that tag's elements, counted from 0, which a move changes; -1: none
  std::vector<int> lines;  // every line that writes it
};
ElementSource SourceOf(const LayoutFile& layout, const std::string& boxName);

// Every box in one state, painted through the renderer.
std::vector<ElementBox> ElementBoxes(SkinRenderer& renderer, const CellState& state);

// The texts an object loaded from the PersistBlock kept of a layout draws in a width x height
// rectangle over the theme's ground, at 100 percent on battery, where the percent text is widest,
// with the rates the device holds; each with the pixels it is drawn over. Loaded rather than
// configured again, so that a long layout is read once.
std::vector<DrawnText> TextsAtFullCharge(const std::vector<uint8_t>& kept, int width, int height, const Theme& theme);

}  // namespace zendrel
