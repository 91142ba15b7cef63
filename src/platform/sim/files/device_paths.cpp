// Device paths onto the host folder that is the device root. The object store has no drives
// and no current folder: every path is taken from the root, whether or not it starts with '\'.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "../device_internal.h"

namespace simdev {
namespace detail {

WCHAR FoldNameUnit(WCHAR c) {
  if (c >= u'a' && c <= u'z') return static_cast<WCHAR>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<WCHAR>(c - 32);
  if (c == 0xFF) return 0x178;
  return c;
}

bool NamesEqual(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldNameUnit(a[i]) != FoldNameUnit(b[i])) return false;
  }
  return true;
}

namespace {

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

// Characters Windows refuses in a file name; ':' is treated apart, as a drive.
bool IsInvalidNameUnit(WCHAR c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*';
}

// The entry of the folder open as `dirfd`, read from where the descriptor stands, whose name
// matches `name` without regard to case, with its lstat status; "" when there is none. The entries
// are read with the kernel's own call: no stream, no second status of the folder.
std::string ListForEntry(int dirfd, const std::u16string& name, struct stat* st) {
  alignas(8) char buffer[16384];
  std::string found;
  for (;;) {
    const ssize_t n = getdents64(dirfd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n && found.empty();) {
      const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string entryName = entry->d_name;
      if (entryName == "." || entryName == "..") continue;
      if (NamesEqual(FromUtf8(entryName), name)) found = entryName;
    }
    if (!found.empty()) break;
  }
  if (!found.empty() && fstatat(dirfd, found.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return std::string();
  return found;
}

// The entry of the folder at the host path `folder` that matches `name` without regard to case,
// with its lstat status: the exact spelling first, then a listing of the folder. Answers "" when
// there is none.
std::string FindEntry(const std::string& folder, const std::u16string& name, struct stat* st) {
  const std::string exact = ToUtf8(name);
  if (lstat((folder + "/" + exact).c_str(), st) == 0) return exact;
  const int dirfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return std::string();
  const std::string found = ListForEntry(dirfd, name, st);
  close(dirfd);
  return found;
}

// The same in the folder open as `dirfd`. It is listed from its start: the folder of a pair of
// names may have been listed for the first.
std::string FindEntryAt(int dirfd, const std::u16string& name, struct stat* st) {
  const std::string exact = ToUtf8(name);
  if (fstatat(dirfd, exact.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) return exact;
  if (lseek(dirfd, 0, SEEK_SET) != 0) return std::string();
  return ListForEntry(dirfd, name, st);
}

}  // namespace

bool ResolveDevicePath(const WCHAR* devicePath, ResolvedPath* out, DWORD* error) {
  return ResolveDevicePath(devicePath, false, out, error);
}

namespace {

// Lexical normalisation first, as Windows does: "." vanishes, ".." removes the previous name,
// and a ".." with nothing left to remove would leave the root.
bool SplitDevicePath(const WCHAR* devicePath, std::vector<std::u16string>* names, DWORD* error) {
  *error = ERROR_PATH_NOT_FOUND;
  if (!devicePath || !devicePath[0]) return false;
  const WCHAR* p = devicePath;
  while (*p) {
    while (IsSeparator(*p)) ++p;
    if (!*p) break;
    std::u16string name;
    while (*p && !IsSeparator(*p)) name += *p++;
    if (name == u".") continue;
    if (name == u"..") {
      if (names->empty()) return false;
      names->pop_back();
      continue;
    }
    for (WCHAR c : name) {
      if (c == u':') return false;  // "C:\x": the device has no drives
      if (IsInvalidNameUnit(c)) {
        *error = ERROR_INVALID_NAME;
        return false;
      }
    }
    names->push_back(name);
  }
  return true;
}

}  // namespace

int OpenExistingFileForReading(const WCHAR* devicePath, struct stat* status) {
  std::vector<std::u16string> names;
  DWORD error = 0;
  if (!SplitDevicePath(devicePath, &names, &error)) return -1;
  const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  // The path as spelled, in one walk of the kernel's that refuses every link on the way: under
  // the root's canonical folder, with ".." already gone, that is the case-blind walk's answer
  // whenever the names are stored as spelled.
  std::string host = RootFolder();
  for (const std::u16string& name : names) host += "/" + ToUtf8(name);
  struct open_how how = {};
  how.flags = static_cast<uint64_t>(flags);
  how.resolve = RESOLVE_NO_SYMLINKS;
  int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, host.c_str(), &how, sizeof(how)));
  if (fd < 0) {
    // Another spelling, a missing name, a link, or a kernel without openat2: the walk decides.
    ResolvedPath path;
    if (!ResolveDevicePath(devicePath, &path, &error) || !path.exists || path.isDirectory) return -1;
    fd = openat(path.at(), path.name(), flags);
    if (fd < 0) return -1;
  }
  if (fstat(fd, status) != 0 || !S_ISREG(status->st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

namespace {

// The folder that holds the last name, as spelled, in one walk of the kernel's that refuses every
// link: that is the case-blind walk's answer, as the walk takes the spelling given first. -1 for
// another spelling of a folder, a missing one, a link, or a kernel without openat2: the walk
// decides then.
int OpenFolderAsSpelled(const std::vector<std::u16string>& names, std::string* folder) {
  *folder = RootFolder();
  for (size_t i = 0; i + 1 < names.size(); ++i) *folder += "/" + ToUtf8(names[i]);
  struct open_how how = {};
  how.flags = static_cast<uint64_t>(O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  how.resolve = RESOLVE_NO_SYMLINKS;
  return static_cast<int>(syscall(SYS_openat2, AT_FDCWD, folder->c_str(), &how, sizeof(how)));
}

// What was found of the last name: its entry as stored ("" for none) and that entry's status.
void TakeEntry(const std::string& entry, const struct stat& st, ResolvedPath* out) {
  out->exists = !entry.empty();
  out->isDirectory = out->exists && S_ISDIR(st.st_mode);
  if (out->exists) out->status = st;
}

// The last name looked up in that folder; false for a link, which is refused wherever it points:
// the device has none, and one could lead out.
bool ResolveInFolder(int dirfd, const std::string& folder, const std::u16string& name, ResolvedPath* out) {
  struct stat st = {};
  const std::string entry = FindEntryAt(dirfd, name, &st);
  if (!entry.empty() && S_ISLNK(st.st_mode)) return false;
  out->host = folder + "/" + (entry.empty() ? ToUtf8(name) : entry);
  TakeEntry(entry, st, out);
  return true;
}

// The last name looked up in the folder's kept copy; false when there is none to use.
bool ResolveInWatchedFolder(const std::vector<std::u16string>& names, bool sameCall, ResolvedPath* out,
                            bool* refused) {
  std::vector<std::string> folderNames;
  for (size_t i = 0; i + 1 < names.size(); ++i) folderNames.push_back(ToUtf8(names[i]));
  const std::string root = RootFolder();
  std::string host = root;
  for (const std::string& n : folderNames) host += "/" + n;
  std::string entry;
  struct stat st = {};
  std::shared_ptr<HeldFolder> folder;
  if (!LookUpInWatchedFolder(root, folderNames, host, names.back(), sameCall, &entry, &st, &folder)) return false;
  *refused = !entry.empty() && S_ISLNK(st.st_mode);
  out->leaf = entry.empty() ? ToUtf8(names.back()) : entry;
  out->host = host + "/" + out->leaf;
  out->folder = folder;
  TakeEntry(entry, st, out);
  return true;
}

}  // namespace

bool ResolveDevicePathPair(const WCHAR* first, const WCHAR* second, ResolvedPath* a, ResolvedPath* b, DWORD* error) {
  *a = ResolvedPath();
  *b = ResolvedPath();
  std::vector<std::u16string> namesA, namesB;
  DWORD errorA = 0, errorB = 0;
  // Two names in one folder (a move beside itself) share the folder's walk.
  if (SplitDevicePath(first, &namesA, &errorA) && SplitDevicePath(second, &namesB, &errorB) && !namesA.empty() &&
      namesA.size() == namesB.size() && std::equal(namesA.begin(), namesA.end() - 1, namesB.begin())) {
    bool refusedA = false, refusedB = false;
    if (ResolveInWatchedFolder(namesA, false, a, &refusedA) && ResolveInWatchedFolder(namesB, true, b, &refusedB)) {
      *error = refusedA || refusedB ? ERROR_PATH_NOT_FOUND : 0;
      return !refusedA && !refusedB;
    }
    std::string folder;
    const int dirfd = OpenFolderAsSpelled(namesA, &folder);
    if (dirfd >= 0) {
      const bool found = ResolveInFolder(dirfd, folder, namesA.back(), a) &&
                         ResolveInFolder(dirfd, folder, namesB.back(), b);
      close(dirfd);
      *error = found ? 0 : ERROR_PATH_NOT_FOUND;
      return found;
    }
  }
  return ResolveDevicePath(first, a, error) && ResolveDevicePath(second, b, error);
}

bool ResolveDevicePath(const WCHAR* devicePath, bool allowMissingFolders, ResolvedPath* out, DWORD* error) {
  *out = ResolvedPath();
  std::vector<std::u16string> names;
  if (!SplitDevicePath(devicePath, &names, error)) return false;

  std::string host = RootFolder();
  if (!names.empty()) {
    bool refused = false;
    if (ResolveInWatchedFolder(names, false, out, &refused)) {
      if (refused) return false;
      *error = 0;
      return true;
    }
    std::string folder;
    const int dirfd = OpenFolderAsSpelled(names, &folder);
    if (dirfd >= 0) {
      const bool found = ResolveInFolder(dirfd, folder, names.back(), out);
      close(dirfd);
      if (found) *error = 0;
      return found;
    }
  }

  bool exists = true;
  bool isDirectory = true;
  struct stat st = {};
  for (size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    const std::string entry = FindEntry(host, names[i], &st);
    if (entry.empty()) {
      if (!last && !allowMissingFolders) return false;
      // The rest cannot exist: it keeps the case given.
      for (size_t j = i; j < names.size(); ++j) host += "/" + ToUtf8(names[j]);
      exists = false;
      isDirectory = false;
      break;
    }
    host += "/" + entry;
    // Links are refused wherever they point: the device has none, and one could lead out.
    if (S_ISLNK(st.st_mode)) return false;
    isDirectory = S_ISDIR(st.st_mode);
    if (!last && !isDirectory && !allowMissingFolders) return false;
  }
  out->host = host;
  out->exists = exists;
  out->isDirectory = exists && isDirectory;
  if (exists) out->status = st;
  *error = 0;
  return true;
}

}  // namespace detail
}  // namespace simdev
