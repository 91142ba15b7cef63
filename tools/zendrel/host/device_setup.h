// Preparing the simulated device for a run: its profile, its root folder, the layout's pictures
// at the device paths the layout names, and the rate file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/cli.h"
#include "device_control.h"
#include "common/layout_file.h"

namespace zendrel {

// "sp2003" (the default), "sp2002", ...; throws UsageError listing the known profiles.
simdev::DeviceProfile SelectProfile(const std::string& name);
std::string ProfileList();

// A fresh temporary folder, removed by the destructor.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A picture the layout names, with the path the plug-in opens on this profile.
struct PictureRef {
  std::string role;        // "skin selected", "state unselected", "bgimage", ...
  std::string layoutPath;  // as the layout writes it
  std::string devicePath;  // after the plug-in's storage-root rewrite
  int line = 0;
  std::string source;      // the host file copied there, or "" when none was found
  int column = 1;          // where the attribute is written
};

// The PersistBlock of an object of the plug-in configured from the layout on the current device:
// what the plug-in keeps of it. Empty when quorvane.dll cannot be loaded. The object runs on a
// scratch copy of the root, so the device is left as it was found.
std::vector<uint8_t> KeptSettings(const LayoutFile& layout);

// The pictures the plug-in will open, the last of repeated attributes winning as in the plug-in;
// each device path as the plug-in keeps it in kept (its storage-root rewrite applied), or as
// the layout writes it when kept is empty.
std::vector<PictureRef> PicturesOf(const LayoutFile& layout, const std::vector<uint8_t>& kept);

// Makes hostFolder the device root. A fresh root is emptied first so a replay does not start
// from rates an earlier run learned. Throws InputError when the folder cannot be used.
void UseRoot(const std::string& hostFolder, bool fresh);

// Copies, for every picture, the file of the same name (compared without case, as on the device)
// found in one of searchDirs to its device path, and takes a picture that none of them holds off the
// device, where an earlier staging into the same scratch root may have left it. Fills PictureRef::source.
void StagePictures(std::vector<PictureRef>* pictures, const std::vector<std::string>& searchDirs);

// The device root of a command: the --root folder when given (answers true), else a fresh
// temporary folder named after prefix, kept alive by *temp.
bool ChooseRoot(const Args& args, const std::string& prefix, std::unique_ptr<TempFolder>* temp);

// The layout's pictures, copied to their device paths from beside the layout and the --skin-dir
// folders unless the user gave a prepared --root; warns on stderr about each one not found.
std::vector<PictureRef> StageLayoutPictures(const Args& args, const LayoutFile& layout, bool ownRoot,
                                            const char* command);

// Writes the 8-byte rate file into the documents folder, as a device that has learned them.
void SeedRates(int chargeRate, int dischargeRate);

// A copy of the device root, made the device's root while this lives. Work that seeds rates or
// brings up an object of the plug-in only to look at it runs here: the root a command goes on
// using, perhaps a --root holding what the plug-in learned or left pending, is never rewritten.
class ScratchRoot {
 public:
  ScratchRoot();  // throws InputError when the copy cannot be made
  ~ScratchRoot();
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;

 private:
  std::string previous_;
  TempFolder copy_;
};

}  // namespace zendrel
