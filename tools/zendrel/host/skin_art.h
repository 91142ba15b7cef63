// The bundled example skin, drawn by the host: shapes with smooth edges over a known background,
// written as 24-bit BMP files with magenta where the plug-in must let the background through.
#pragma once

#include <string>

namespace zendrel {

struct ExampleFiles {
  std::string layout, background, gauge, gaugeSelected, icon, iconSelected;
};

// Writes the layout and the five pictures into dir. Throws InputError when a file cannot be written.
ExampleFiles WriteExampleSkin(const std::string& dir);

}  // namespace zendrel
