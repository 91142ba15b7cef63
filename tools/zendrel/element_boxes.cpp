#include "element_boxes.h"

#include "formats/layout_names.h"
#include "formats/persist_block_format.h"
#include "picture_probe.h"

namespace zendrel {
namespace {

std::string BlockPath(const std::vector<uint8_t>& block, unsigned offset) {
  std::vector<WCHAR> text(kPathCapacity);
  PersistBlockText(block.data(), offset, kPathCapacity, text.data());
  return simdev::ToUtf8(reinterpret_cast<const char16_t*>(text.data()));
}

}  // namespace

// Positions, paths and what is shown come from the PersistBlock of an object configured from the
// layout: what the plug-in itself kept, not a second reading of the layout.
std::vector<ElementBox> ElementBoxes(SkinRenderer& renderer, const CellState& state) {
  std::vector<ElementBox> boxes;
  const std::vector<uint8_t> block = KeptSettings(renderer.Layout());
  if (block.empty()) return boxes;
  const BYTE* b = block.data();
  if (PersistBlockLong(b, kBlockShowBackground)) {
    PictureProbe p = ProbeDecoded(BlockPath(block, kBlockBackgroundPath), renderer.Profile().bitsPerPixel);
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
    PictureProbe probe = ProbeDib(BlockPath(block, state.selected ? p.selected : p.unselected));
    if (probe.decodes)
      boxes.push_back({p.name, static_cast<int>(PersistBlockLong(b, p.x)), static_cast<int>(PersistBlockLong(b, p.y)),
                       probe.width, probe.height / 2});
  }
  // The plug-in draws the percent before the time, each only when it is shown.
  std::vector<std::string> texts;
  if (PersistBlockLong(b, kBlockShowPercent)) texts.push_back("percent");
  if (PersistBlockLong(b, kBlockShowTime)) texts.push_back("time");
  ClearCapturedTexts();
  CaptureTexts(true);
  HDC cell = renderer.PaintCell(state, kDarkTheme);
  CaptureTexts(false);
  simdev::DeleteScreenDC(cell);
  const std::vector<DrawnText>& drawn = CapturedTexts();
  for (size_t i = 0; i < drawn.size() && i < texts.size(); ++i)
    boxes.push_back({texts[i], drawn[i].x, drawn[i].y, drawn[i].width, drawn[i].height});
  ClearCapturedTexts();
  return boxes;
}

}  // namespace zendrel
