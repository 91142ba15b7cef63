// Device paths onto the host folder that is the device root. The object store has no drives
// and no current folder: every path is taken from the root, whether or not it starts with '\'.
#include <dirent.h>
#include <sys/stat.h>

#include <vector>

#include "device_internal.h"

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

// The entry of `folder` that matches `name` without regard to case, with its lstat status: the
// exact spelling first, then a scan of the folder. Answers "" when there is none.
std::string FindEntry(const std::string& folder, const std::u16string& name, struct stat* st) {
  const std::string exact = ToUtf8(name);
  if (lstat((folder + "/" + exact).c_str(), st) == 0) return exact;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return std::string();
  std::string found;
  while (dirent* entry = readdir(dir)) {
    const std::string entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    if (NamesEqual(FromUtf8(entryName), name)) {
      found = entryName;
      break;
    }
  }
  closedir(dir);
  if (!found.empty() && lstat((folder + "/" + found).c_str(), st) != 0) return std::string();
  return found;
}

}  // namespace

bool ResolveDevicePath(const WCHAR* devicePath, ResolvedPath* out, DWORD* error) {
  return ResolveDevicePath(devicePath, false, out, error);
}

bool ResolveDevicePath(const WCHAR* devicePath, bool allowMissingFolders, ResolvedPath* out, DWORD* error) {
  *error = ERROR_PATH_NOT_FOUND;
  if (!devicePath || !devicePath[0]) return false;

  // Lexical normalisation first, as Windows does: "." vanishes, ".." removes the previous name,
  // and a ".." with nothing left to remove would leave the root.
  std::vector<std::u16string> names;
  const WCHAR* p = devicePath;
  while (*p) {
    while (IsSeparator(*p)) ++p;
    if (!*p) break;
    std::u16string name;
    while (*p && !IsSeparator(*p)) name += *p++;
    if (name == u".") continue;
    if (name == u"..") {
      if (names.empty()) return false;
      names.pop_back();
      continue;
    }
    for (WCHAR c : name) {
      if (c == u':') return false;  // "C:\x": the device has no drives
      if (IsInvalidNameUnit(c)) {
        *error = ERROR_INVALID_NAME;
        return false;
      }
    }
    names.push_back(name);
  }

  std::string host = RootFolder();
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
