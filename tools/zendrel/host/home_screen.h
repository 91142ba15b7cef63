// The plug-in inside a whole home screen at 1:1, as a skin author sees it on the device: the
// host's status bar, the plug-in's row, the other items of the home screen and the soft keys.
#pragma once

#include "skin/skin_renderer.h"

namespace zendrel {

// A screen-size DC (the caller deletes it) with the plug-in painted in its row on the theme.
HDC PaintHomeScreen(SkinRenderer& renderer, const CellState& state, const Theme& theme);

}  // namespace zendrel
