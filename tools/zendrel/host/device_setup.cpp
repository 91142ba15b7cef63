#include "host/device_setup.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/errors.h"
#include "common/file_bytes.h"
#include "common/printable.h"
#include "skin/picture_probe.h"
#include "formats/persist_block_format.h"
#include "host/plugin_host.h"
#include "common/layout_vocabulary.h"
#include "formats/banded_state_format.h"
#include "formats/rate_file_format.h"

namespace fs = std::filesystem;

namespace zendrel {
namespace {

std::string RateFileHostPath() { return simdev::HostPath(simdev::DocumentsFolder() + u"\\" + kRateFileName); }

}  // namespace

std::string ProfileList() {
  // The descriptions in one column, two blanks after the longest name.
  size_t column = 0;
  for (const simdev::DeviceProfile& p : simdev::KnownProfiles()) column = std::max(column, p.name.size() + 2);
  std::string list;
  for (const simdev::DeviceProfile& p : simdev::KnownProfiles()) {
    list += "  " + p.name + std::string(column - p.name.size(), ' ') + p.description + ", " +
            std::to_string(p.screenWidth) + " x " + std::to_string(p.screenHeight) + ", " +
            std::to_string(p.bitsPerPixel) + "-bit, store " + (p.osMajor == 4 ? "\\Storage" : "\\IPSM") + "\n";
  }
  return list;
}

simdev::DeviceProfile SelectProfile(const std::string& name) {
  simdev::DeviceProfile profile;
  if (name.empty()) return simdev::KnownProfiles().front();
  if (!simdev::FindProfile(name, &profile))
    throw UsageError("--device: unknown profile '" + name + "'; known profiles:\n" + ProfileList());
  return profile;
}

std::vector<uint8_t> KeptSettings(const LayoutFile& layout) {
  std::unique_ptr<PluginModule> module;
  try {
    module = std::make_unique<PluginModule>();
  } catch (const InputError&) {
    return {};
  }
  ScratchRoot scratch;
  PluginHost host(*module);
  host.Create();
  host.Initialize(layout.PluginNode());
  std::vector<uint8_t> block = host.Save();
  host.Destroy();
  return block.size() == kPersistBlockSize ? block : std::vector<uint8_t>();
}

std::vector<PictureRef> PicturesOf(const LayoutFile& layout, const std::vector<uint8_t>& kept) {
  std::vector<PictureRef> pictures;
  std::vector<const LayoutAttributeName*> entries;  // each picture's field
  // The last attribute of a role is the one the plug-in keeps; its field is read once, at the end.
  auto put = [&](const std::string& role, const LayoutAttributeName& entry, const LayoutAttribute& a) {
    size_t i = 0;
    while (i < pictures.size() && pictures[i].role != role) ++i;
    if (i == pictures.size()) {
      pictures.push_back({role, "", "", 0, "", 1});
      entries.push_back(&entry);
    }
    pictures[i].layoutPath = pictures[i].devicePath = a.value;
    pictures[i].line = a.line;
    pictures[i].column = a.column;
  };
  for (const LayoutElement& e : layout.Children())
    for (const LayoutAttribute& a : e.attributes)
      if (const LayoutAttributeName* entry = FindLayoutAttribute(e.name, a.name))
        if (entry->kind == kLayoutPath) put(e.name + " " + a.name, *entry, a);
  for (const LayoutAttribute& a : layout.Attributes())
    if (const LayoutAttributeName* entry = FindLayoutAttribute("", a.name))
      if (entry->kind == kLayoutPath) put(a.name, *entry, a);
  if (!kept.empty()) {
    for (size_t i = 0; i < pictures.size(); ++i) {
      std::vector<WCHAR> text(entries[i]->capacity);
      PersistBlockText(kept.data(), entries[i]->field, entries[i]->capacity, text.data());
      pictures[i].devicePath = simdev::ToUtf8(text.data());
    }
  }
  return pictures;
}

// Marks a folder as a device root zendrel made, so a later --root may use it again.
const char kDeviceRootMarker[] = ".zendrel-device-root";

void UseRoot(const std::string& hostFolder, bool fresh) {
  std::error_code ec;
  if (fresh && fs::exists(hostFolder / fs::path(kDeviceRootMarker), ec)) fs::remove_all(hostFolder, ec);
  // The device writes its folders and registry into the root: never into a folder of the user's.
  if (fs::exists(hostFolder, ec) && !fs::is_directory(hostFolder, ec))
    throw InputError(hostFolder, 0, "the device root is not a folder");
  if (fs::is_directory(hostFolder, ec) && !fs::is_empty(hostFolder, ec) &&
      !fs::exists(fs::path(hostFolder) / kDeviceRootMarker, ec))
    throw InputError(hostFolder, 0, "is not empty and not a device root zendrel made; give a new or empty folder");
  fs::create_directories(hostFolder, ec);
  std::ofstream(fs::path(hostFolder) / kDeviceRootMarker, std::ios::app);
  if (!simdev::SetRoot(fs::absolute(hostFolder, ec).string()))
    throw InputError(hostFolder, 0, "cannot use this folder as the device root");
  // The benchmarks replay with the device's kept folder listings and without them.
  const char* kept = std::getenv("ZENDREL_KEPT_LISTINGS");
  if (kept && std::string(kept) == "off") simdev::UseKeptFolderListings(false);
}

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string DeviceFileName(const std::string& devicePath) {
  size_t slash = devicePath.find_last_of("\\/");
  return slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
}

}  // namespace

void StagePictures(std::vector<PictureRef>* pictures, const std::vector<std::string>& searchDirs) {
  for (PictureRef& p : *pictures) {
    p.source.clear();
    std::string name = Lower(DeviceFileName(p.devicePath));
    if (name.empty()) continue;
    for (const std::string& dir : searchDirs) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.is_regular_file() && Lower(entry.path().filename().string()) == name) {
          p.source = entry.path().string();
          break;
        }
      }
      if (!p.source.empty()) break;
    }
    std::string target = simdev::HostPath(simdev::FromUtf8(p.devicePath));
    if (p.source.empty()) {
      // A picture staged for an earlier read of the layout has since gone from the skin's folders.
      std::error_code ec;
      if (!target.empty()) fs::remove(target, ec);
      continue;
    }
    if (target.empty()) {
      p.source.clear();
      continue;
    }
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    fs::copy_file(p.source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) throw InputError(target, 0, "cannot copy " + p.source + " onto the device: " + ec.message());
  }
}


void SeedRates(int chargeRate, int dischargeRate) {
  std::string folder = simdev::HostPath(simdev::DocumentsFolder());
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::string path = RateFileHostPath();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  BYTE bytes[kRateFileSize];
  PutLittleEndian32(bytes + kRateFileChargeRate, static_cast<DWORD>(chargeRate));
  PutLittleEndian32(bytes + kRateFileDischargeRate, static_cast<DWORD>(dischargeRate));
  out.write(reinterpret_cast<const char*>(bytes), kRateFileSize);
  CloseOutput(out, path, "cannot write the rate file");
}

ScratchRoot::ScratchRoot() : previous_(simdev::Root()), copy_("zendrel-scratch") {
  std::error_code ec;
  fs::copy(previous_, copy_.Path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) throw InputError(previous_, 0, "cannot copy the device root for a check: " + ec.message());
  if (!simdev::SetRoot(copy_.Path())) throw InputError(copy_.Path(), 0, "cannot use the copy as the device root");
}

ScratchRoot::~ScratchRoot() { simdev::SetRoot(previous_); }

TempFolder::TempFolder(const std::string& prefix) {
  // In memory where Linux offers it: the plug-in rewrites its rate file at nearly every event.
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) base = "/dev/shm";
  std::string pattern = (base / (prefix + "-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw InputError(pattern, 0, "cannot create a temporary folder");
  path_ = buffer.data();
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

namespace {

// A kept root's banded state file, looked at without reading it: a folder in its place, or a file of
// another size than the format's (a stray or hostile file, perhaps huge), is refused by name.
void CheckBandedStateFile() {
  const std::string path = simdev::HostPath(simdev::DocumentsFolder() + u"\\" + kBandedStateFileName);
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) return;
  if (!fs::is_regular_file(status))
    throw InputError(path, 0, std::string(fs::is_directory(status) ? "is a folder" : "is not a regular file") +
                                  ", where the banded estimator keeps its state; remove it or give another --root");
  const uintmax_t size = fs::file_size(path, ec);
  if (!ec && size != kBandedStateSize)
    throw InputError(path, 0, "is " + std::to_string(size) + " bytes, where the banded estimator's state file holds " +
                                  std::to_string(kBandedStateSize) + "; remove it or give another --root");
}

}  // namespace

bool ChooseRoot(const Args& args, const std::string& prefix, std::unique_ptr<TempFolder>* temp) {
  if (args.Has("--root")) {
    UseRoot(args.Get("--root"), false);
    CheckBandedStateFile();
    const std::string refused = simdev::RegistryFileRefusal();
    if (!refused.empty()) throw InputError(refused + "; the device cannot use this --root as it is");
    return true;
  }
  *temp = std::make_unique<TempFolder>(prefix);
  UseRoot((*temp)->Path(), false);
  return false;
}

std::vector<PictureRef> StageLayoutPictures(const Args& args, const LayoutFile& layout, bool ownRoot,
                                            const char* command) {
  std::vector<PictureRef> pictures = PicturesOf(layout, KeptSettings(layout));
  if (ownRoot) return pictures;
  std::vector<std::string> dirs = {layout.Folder()};
  for (const std::string& d : args.GetAll("--skin-dir")) dirs.push_back(d);
  StagePictures(&pictures, dirs);
  for (const PictureRef& p : pictures) {
    if (p.source.empty() && !p.devicePath.empty())
      std::fprintf(stderr, "zendrel %s: %s:%d:%d: warning: no file for %s \"%s\" beside the layout\n", command,
                   Printable(layout.Path()).c_str(), p.line, p.column, p.role.c_str(),
                   Printable(p.devicePath).c_str());
    else if (!p.source.empty() && !ProbeAsThePluginLoads(p.role, p.devicePath, simdev::Profile().bitsPerPixel).decodes)
      std::fprintf(stderr, "zendrel %s: %s:%d:%d: warning: %s\n", command, Printable(layout.Path()).c_str(), p.line,
                   p.column, Printable(NotDecodedText(p.role, p.devicePath)).c_str());
  }
  return pictures;
}

}  // namespace zendrel
