// Painting: background, gauge, power-source icon and the two texts, into a paint event's DC.
#pragma once

#include "battery/plugin_state.h"
#include "image/ImageSurface.h"

// Every GDI object made here is released before it returns.
void Paint(PluginState& state, ImageSurface& background, const HostEvent* event);
