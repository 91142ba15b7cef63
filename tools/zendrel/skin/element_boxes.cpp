#include "skin/element_boxes.h"

#include <algorithm>

#include "formats/layout_names.h"
#include "formats/persist_block_format.h"
#include "skin/picture_probe.h"
#include "common/power_status.h"

namespace zendrel {
namespace {

std::string BlockPath(const std::vector<uint8_t>& block, unsigned offset) {
  std::vector<WCHAR> text(kPathCapacity);
  PersistBlockText(block.data(), offset, kPathCapacity, text.data());
  return simdev::ToUtf8(reinterpret_cast<const char16_t*>(text.data()));
}

}  // namespace

// Positions, paths and what is shown come from what the plug-in itself kept, not from a second
// reading of the layout.
std::vector<ElementBox> PictureBoxes(const std::vector<uint8_t>& kept, bool selected, int bitsPerPixel) {
  std::vector<ElementBox> boxes;
  if (kept.size() != kPersistBlockSize) return boxes;
  const BYTE* b = kept.data();
  if (PersistBlockLong(b, kBlockShowBackground)) {
    PictureProbe p = ProbeDecoded(BlockPath(kept, kBlockBackgroundPath), bitsPerPixel);
    if (p.decodes) boxes.push_back({"background", 0, 0, p.width, p.height});
  }
  struct Picture {
    const char* name;
    unsigned show, selected, unselected, x, y;
  };
  const Picture pictures[] = {
      {"gauge", kBlockShowSkin, kBlockSkinSelectedPath, kBlockSkinUnselectedPath, kBlockSkinX, kBlockSkinY},
      {"icon", kBlockShowState, kBlockStateSelectedPath, kBlockStateUnselectedPath, kBlockStateX, kBlockStateY},
  };
  for (const Picture& p : pictures) {
    if (!PersistBlockLong(b, p.show)) continue;
    PictureProbe probe = ProbeDib(BlockPath(kept, selected ? p.selected : p.unselected));
    if (probe.decodes)
      boxes.push_back({p.name, static_cast<int>(PersistBlockLong(b, p.x)), static_cast<int>(PersistBlockLong(b, p.y)),
                       probe.width, probe.height / 2});
  }
  return boxes;
}

std::vector<ElementBox> TextBoxes(const std::vector<uint8_t>& kept, const std::vector<DrawnText>& drawn) {
  std::vector<ElementBox> boxes;
  if (kept.size() != kPersistBlockSize) return boxes;
  std::vector<std::string> texts;
  if (PersistBlockLong(kept.data(), kBlockShowPercent)) texts.push_back("percent");
  if (PersistBlockLong(kept.data(), kBlockShowTime)) texts.push_back("time");
  for (size_t i = 0; i < drawn.size() && i < texts.size(); ++i)
    boxes.push_back({texts[i], drawn[i].x, drawn[i].y, drawn[i].width, drawn[i].height});
  return boxes;
}

// The last element read wins each attribute, so a position written into the last one of a tag is
// the one the plug-in takes.
ElementSource SourceOf(const LayoutFile& layout, const std::string& boxName) {
  ElementSource source;
  if (boxName == "background") {
    for (const LayoutAttribute& a : layout.Attributes())
      if (a.name == "bgimage") source.lines.push_back(a.line);
    return source;
  }
  source.element = boxName == "gauge" ? "skin" : boxName == "icon" ? "state" : boxName;
  for (const LayoutElement& e : layout.Children()) {
    if (e.name != source.element) continue;
    for (int line = e.line; line <= std::max(e.line, e.endLine); ++line) source.lines.push_back(line);
    ++source.index;
  }
  return source;
}

std::vector<ElementBox> ElementBoxes(SkinRenderer& renderer, const CellState& state) {
  const std::vector<uint8_t> kept = KeptSettings(renderer.Layout());
  std::vector<ElementBox> boxes = PictureBoxes(kept, state.selected, renderer.Profile().bitsPerPixel);
  ClearCapturedTexts();
  CaptureTexts(true);
  HDC cell = renderer.PaintCell(state, kDarkTheme);
  CaptureTexts(false);
  simdev::DeleteScreenDC(cell);
  for (const ElementBox& t : TextBoxes(kept, CapturedTexts())) boxes.push_back(t);
  ClearCapturedTexts();
  return boxes;
}

std::vector<DrawnText> TextsAtFullCharge(const std::vector<uint8_t>& kept, int width, int height, const Theme& theme) {
  PluginModule module;
  PluginHost host(module);
  LogSample full;
  full.percent = 100;
  full.source = Source::Battery;
  simdev::SetPowerStatus(PowerStatusFor(full));
  host.Create();
  host.Load(kept);
  HDC dc = simdev::CreateScreenDC(width, height);
  RECT rect{0, 0, width, height};
  PrepareThemeDc(dc, rect, theme);
  ClearCapturedTexts();
  CaptureTexts(true, true);
  host.Paint(dc, rect, false);
  CaptureTexts(false);
  host.Destroy();
  simdev::DeleteScreenDC(dc);
  std::vector<DrawnText> drawn = CapturedTexts();
  ClearCapturedTexts();
  return drawn;
}

}  // namespace zendrel
