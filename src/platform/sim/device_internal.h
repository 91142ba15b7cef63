// Private to the simulated device's sources: the device root, path mapping and text helpers
// that more than one service needs. Hosts and the plug-in never include it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "device_control.h"

namespace simdev {
namespace detail {

// The root folder, made (with the device skeleton) on first use; never empty afterwards.
std::string RootFolder();

// A folder held open; closed when the last holder lets it go.
struct HeldFolder {
  int fd = -1;
  explicit HeldFolder(int f) : fd(f) {}
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder();
};

// A device path resolved onto the host. `host` is the host path; when the last component does
// not exist it keeps the case given, and `exists` is false. `status` is what the walk found for
// the last component (no link, so also what stat would say), valid when it exists. When `folder`
// is set, the last component is `leaf` in that open folder, and calls on the name go through it
// rather than walking `host` again.
struct ResolvedPath {
  std::string host;
  bool exists = false;
  bool isDirectory = false;
  struct stat status = {};
  std::shared_ptr<HeldFolder> folder;
  std::string leaf;
  // Where the *at calls look: the held folder and the leaf, or the host path from nowhere.
  int at() const { return folder ? folder->fd : AT_FDCWD; }
  const char* name() const { return folder ? leaf.c_str() : host.c_str(); }
};

// Maps a device path under the root. Each component is matched against the directory's entries
// without regard to case. Fails with ERROR_PATH_NOT_FOUND when the path is empty, climbs above
// the root, names a drive, passes through a missing folder or a symbolic link; with
// ERROR_INVALID_NAME when a component holds a character Windows refuses in names.
bool ResolveDevicePath(const WCHAR* devicePath, ResolvedPath* out, DWORD* error);
// The same, but a missing folder on the way is no failure: the answer is where the file would be.
bool ResolveDevicePath(const WCHAR* devicePath, bool allowMissingFolders, ResolvedPath* out, DWORD* error);

// Both paths, as two calls would resolve them; two names in one folder share its walk.
bool ResolveDevicePathPair(const WCHAR* first, const WCHAR* second, ResolvedPath* a, ResolvedPath* b, DWORD* error);

// `name` looked up without regard to case in the folder `folderNames` (spelled as stored) below
// `root`, whose host path is `path`, from a copy of its entries that the kernel's change queue
// keeps true between calls; `folder` becomes that folder held open. `entry` is the name as
// stored, empty when there is none, with its lstat status. False when no copy can be had (no
// inotify, a link or another spelling on the way): the caller walks. `sameCall` is a second name
// of one call, after the queue was read for the first.
bool LookUpInWatchedFolder(const std::string& root, const std::vector<std::string>& folderNames,
                           const std::string& path, const std::u16string& name, bool sameCall,
                           std::string* entry, struct stat* st, std::shared_ptr<HeldFolder>* folder);

// An existing regular file opened for reading by its device path, on the same rules (case-blind
// names, no link, never above the root), with its status; -1 when there is none.
int OpenExistingFileForReading(const WCHAR* devicePath, struct stat* status);

// Case folding for file names: ASCII and the Latin-1 letters, as the object store compares them.
WCHAR FoldNameUnit(WCHAR c);
bool NamesEqual(const std::u16string& a, const std::u16string& b);

// Length of a terminated WCHAR text.
size_t WideLength(const WCHAR* s);

}  // namespace detail
}  // namespace simdev
