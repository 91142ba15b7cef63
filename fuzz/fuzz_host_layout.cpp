// Layout files from outside through the host: read by its layout reader (the DOM and the start
// tags' positions) and checked by lint, its geometry included, with the example's pictures beside
// the layout. A layout is read or refused with a reason (InputError), and nothing else escapes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/errors.h"
#include "common/layout_file.h"
#include "host/device_setup.h"
#include "skin/layout_lint.h"

namespace fs = std::filesystem;

namespace {

struct Folders {
  std::unique_ptr<zendrel::TempFolder> root, skin;
};

Folders& Setup() {
  static Folders folders = [] {
    Folders f;
    simdev::SetProfile(simdev::KnownProfiles().front());
    // The tool loads and frees quorvane.dll for each object; held here, it stays mapped, as the
    // fuzzer's coverage counters in it must.
    LoadLibraryW(u"quorvane.dll");
    f.root = std::make_unique<zendrel::TempFolder>("zendrel-fuzz-device");
    zendrel::UseRoot(f.root->Path(), false);
    f.skin = std::make_unique<zendrel::TempFolder>("zendrel-fuzz-skin");
    for (const char* picture : {"background.bmp", "gauge.bmp", "gauge-selected.bmp", "power.bmp", "power-selected.bmp"})
      fs::copy_file(fs::path(ZEN_SOURCE_DIR) / "examples" / picture, fs::path(f.skin->Path()) / picture);
    return f;
  }();
  return folders;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = (fs::path(Setup().skin->Path()) / "layout.xml").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    zendrel::LayoutFile layout(path);
    for (const zendrel::LayoutElement& e : layout.Children()) {
      if (e.line < 1 || e.column < 1) {
        std::fprintf(stderr, "element '%s' placed at %d:%d\n", e.name.c_str(), e.line, e.column);
        std::abort();
      }
    }
    for (const zendrel::LintError& e : zendrel::LayoutErrors(layout, simdev::Profile(), false, {})) {
      if (e.text.empty()) {
        std::fprintf(stderr, "an error without a text at line %d\n", e.line);
        std::abort();
      }
    }
  } catch (const zendrel::InputError&) {
    // A refused layout, with its file, line and reason.
  }
  return 0;
}
