// One skin on the simulated device, ready to be painted in any state: the layout read, its
// pictures staged at their device paths and quorvane.dll loaded through its exports. preview,
// render and serve all paint through this one path.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "battery_log.h"
#include "host/cli.h"
#include "device_control.h"
#include "host/device_setup.h"
#include "common/layout_file.h"
#include "host/plugin_host.h"

namespace zendrel {

// The state of one cell: what the device reports and how the home screen shows the plug-in.
struct CellState {
  int percent = 100;
  Source source = Source::Battery;
  bool selected = false;
  bool charging = false;  // on external power below 100 percent; the device's charging bit
  int chargeRate = 90, dischargeRate = 600;
  std::string format;  // a time style in place of the layout's, or "" for the layout's own
};

// The theme the host paints under the plug-in: the ground and the DC's text colour.
struct Theme {
  COLORREF ground, text;
};
extern const Theme kDarkTheme;
extern const Theme kLightTheme;
// What the host does to its DC before the plug-in paints: the theme's ground under rect, and the
// theme's text colour over a transparent background, which the plug-in's texts take.
void PrepareThemeDc(HDC dc, const RECT& rect, const Theme& theme);

// The layout as lint takes it: positionally or with --layout; the bundled example when neither.
std::string LayoutArgument(const Args& args);

// A level as the device reports it: 0 to 100, or 255 when it knows none. Throws UsageError naming
// the option.
int ParseLevel(const std::string& option, const std::string& text);

// "--rates C,D": throws UsageError naming the option.
void ParseRates(const std::string& text, int* chargeRate, int* dischargeRate);

class SkinRenderer {
 public:
  // Sets the device profile, chooses the root (--root, or a fresh temporary one) and loads the
  // module; Load() reads the layout. Throws InputError.
  SkinRenderer(const Args& args, const std::string& prefix);
  ~SkinRenderer();

  // Reads the layout again and stages its pictures; throws InputError and keeps nothing of a
  // layout that fails to read. Answers the pictures it named.
  const std::vector<PictureRef>& Load(const std::string& layoutPath, const char* command);

  const simdev::DeviceProfile& Profile() const { return profile_; }
  const LayoutFile& Layout() const { return *layout_; }
  const std::vector<PictureRef>& Pictures() const { return pictures_; }
  bool OwnRoot() const { return ownRoot_; }
  // The plug-in's height as it reports it for this layout; throws InputError when unusable.
  int Height();

  // A fresh plug-in object is created, started and painted into rect of dc over the theme's
  // ground, and released: every cell starts from the same state.
  void Paint(HDC dc, const RECT& rect, const CellState& state, const Theme& theme);
  // Paint into a new screen-format DC of the plug-in's own size (the caller deletes it).
  HDC PaintCell(const CellState& state, const Theme& theme);

 private:
  void Start(PluginHost* host, const CellState& state);

  const Args& args_;
  simdev::DeviceProfile profile_;
  std::unique_ptr<TempFolder> temp_;
  bool ownRoot_ = false;
  std::unique_ptr<LayoutFile> layout_;
  std::vector<PictureRef> pictures_;
  std::unique_ptr<PluginModule> module_;
};

}  // namespace zendrel
