#include "skin/skin_renderer.h"

#include "host/commands.h"
#include "common/errors.h"
#include "common/power_status.h"

namespace zendrel {

const Theme kDarkTheme = {RGB(0x14, 0x1C, 0x2B), RGB(0xF2, 0xF5, 0xFA)};
const Theme kLightTheme = {RGB(0xE9, 0xEE, 0xF4), RGB(0x1A, 0x20, 0x28)};

std::string LayoutArgument(const Args& args) {
  if (args.Positional().size() > 1) throw UsageError("unexpected argument '" + args.Positional()[1] + "'");
  if (!args.Positional().empty() && args.Has("--layout"))
    throw UsageError("the layout is given twice: '" + args.Positional()[0] + "' and --layout " + args.Get("--layout"));
  if (!args.Positional().empty()) return args.Positional()[0];
  return args.Get("--layout", BundledFile("layout.xml"));
}

int ParseLevel(const std::string& option, const std::string& text) {
  const int64_t level = ParseInteger(option, text, INT32_MIN, INT32_MAX);
  if ((level < 0 || level > 100) && level != BATTERY_PERCENTAGE_UNKNOWN)
    throw UsageError(option + ": " + text + " is neither 0 to 100 nor 255 (the level unknown)");
  return static_cast<int>(level);
}

void ParseRates(const std::string& text, int* chargeRate, int* dischargeRate) {
  size_t comma = text.find(',');
  if (comma == std::string::npos) throw UsageError("--rates: '" + text + "' is not CHARGE,DISCHARGE");
  *chargeRate = static_cast<int>(ParseInteger("--rates", text.substr(0, comma), 0, 1000000));
  *dischargeRate = static_cast<int>(ParseInteger("--rates", text.substr(comma + 1), 0, 1000000));
}

SkinRenderer::SkinRenderer(const Args& args, const std::string& prefix) : args_(args) {
  profile_ = SelectProfile(args.Get("--device"));
  simdev::SetProfile(profile_);
  ownRoot_ = ChooseRoot(args, prefix, &temp_);
  module_ = std::make_unique<PluginModule>();
}

SkinRenderer::~SkinRenderer() = default;

const std::vector<PictureRef>& SkinRenderer::Load(const std::string& layoutPath, const char* command) {
  auto layout = std::make_unique<LayoutFile>(layoutPath);
  pictures_ = StageLayoutPictures(args_, *layout, ownRoot_, command);
  layout_ = std::move(layout);
  return pictures_;
}

void SkinRenderer::Start(PluginHost* host, const CellState& state) {
  if (!ownRoot_) SeedRates(state.chargeRate, state.dischargeRate);
  LogSample s;
  s.percent = state.percent;
  s.source = state.source;
  s.charging = state.charging ? 1 : 0;
  simdev::SetPowerStatus(PowerStatusFor(s));
  host->Create();
  if (state.format.empty()) {
    host->Initialize(layout_->PluginNode());
  } else {
    IXMLDOMNode* node = PluginNodeWith(*layout_, "format", state.format);
    host->Initialize(node);
    node->Release();
  }
}

int SkinRenderer::Height() {
  PluginHost host(*module_);
  Start(&host, CellState());
  int height = host.Height();
  host.Destroy();
  if (height <= 0 || height > PluginHost::kMaxPluginHeight)
    throw InputError(layout_->Path(), layout_->PluginLine(),
                     "the plug-in reports a height of " + std::to_string(height));
  return height;
}

void PrepareThemeDc(HDC dc, const RECT& rect, const Theme& theme) {
  HBRUSH ground = CreateSolidBrush(theme.ground);
  FillRect(dc, &rect, ground);
  DeleteObject(ground);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, theme.text);
}

void SkinRenderer::Paint(HDC dc, const RECT& rect, const CellState& state, const Theme& theme) {
  PluginHost host(*module_);
  Start(&host, state);
  PrepareThemeDc(dc, rect, theme);
  host.Paint(dc, rect, state.selected);
  host.TakeRequests();
  host.Destroy();
}

HDC SkinRenderer::PaintCell(const CellState& state, const Theme& theme) {
  const int height = Height();
  HDC cell = simdev::CreateScreenDC(profile_.screenWidth, height);
  if (!cell) throw InputError("cannot create a device context for the cell");
  RECT rect{0, 0, profile_.screenWidth, height};
  Paint(cell, rect, state, theme);
  return cell;
}

}  // namespace zendrel
