// Device state: the profile, the root folder with its skeleton, the thread's last error and
// the UTF-8 conversions hosts use.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "device_internal.h"

namespace fs = std::filesystem;

namespace simdev {
namespace {

// The later profiles start as copies of sp2003 and set only what differs, so a change to sp2003
// reaches them all. The order matters too, because DeviceState starts with the front entry.
std::vector<DeviceProfile> MakeProfiles() {
  std::vector<DeviceProfile> list;
  DeviceProfile sp2003;
  sp2003.name = "sp2003";
  sp2003.description = "Smartphone 2003 (Windows CE 4.21)";
  sp2003.osMajor = 4;
  sp2003.osMinor = 21;
  sp2003.build = 1081;
  list.push_back(sp2003);

  DeviceProfile sp2002 = sp2003;
  sp2002.name = "sp2002";
  sp2002.description = "Smartphone 2002 (Windows CE 3.0)";
  sp2002.osMajor = 3;
  sp2002.osMinor = 0;
  sp2002.build = 11171;
  list.push_back(sp2002);

  DeviceProfile qvga = sp2003;
  qvga.name = "sp2003-qvga";
  qvga.description = "Smartphone 2003, QVGA screen (Windows CE 4.21)";
  qvga.screenWidth = 240;
  qvga.screenHeight = 320;
  list.push_back(qvga);

  DeviceProfile deep = sp2003;
  deep.name = "sp2003-32";
  deep.description = "Smartphone 2003, 32-bit screen (Windows CE 4.21)";
  deep.bitsPerPixel = 32;
  list.push_back(deep);
  return list;
}

struct DeviceState {
  std::mutex lock;
  DeviceProfile profile = KnownProfiles().front();
  std::string root;
  std::string tempRoot;  // the folder made when no root was set; removed at exit
};

// Never deleted, because RemoveTempRoot still needs the lock and the strings while the process is
// exiting.
DeviceState& State() {
  static DeviceState* state = new DeviceState();  // outlives every static destructor
  return *state;
}

// Deletes only the folder that RootLocked made. A root given to SetRoot is left alone, and a
// temporary one made before that call is still removed, since tempRoot keeps its name. The error
// code overload keeps a failed removal from throwing during exit.
void RemoveTempRoot() {
  DeviceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.tempRoot.empty()) return;
  std::error_code ec;
  fs::remove_all(s.tempRoot, ec);
  s.tempRoot.clear();
}

// Must make the same choice as StoreRoot, or the device path would name a folder that MakeSkeleton
// never made.
std::string StoreFolderName(const DeviceProfile& p) { return p.osMajor == 3 ? "IPSM" : "Storage"; }

// The folders every device has: the store with its documents folder, and \Windows.
bool MakeSkeleton(const std::string& root, const DeviceProfile& p) {
  std::error_code ec;
  // A folder that exists already is no error here, so the skeleton can be laid over a root in use
  // without touching its files.
  fs::create_directories(fs::path(root) / StoreFolderName(p) / "My Documents", ec);
  if (ec) return false;
  fs::create_directories(fs::path(root) / "Windows", ec);
  return !ec;
}

// Caller holds the lock.
const std::string& RootLocked(DeviceState& s) {
  if (!s.root.empty()) return s.root;
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "cesim-root-XXXXXX").string();
  if (ec) pattern = "cesim-root-XXXXXX";
  // mkdtemp writes the chosen name over the X characters, so it needs a writable, terminated copy
  // of the pattern.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    std::perror("cesim: cannot make the device root");
    std::abort();
  }
  s.tempRoot = name.data();
  // Puts the root in the canonical form that SetRoot also stores; if that fails, the name from
  // mkdtemp serves.
  s.root = fs::canonical(s.tempRoot, ec).string();
  if (ec) s.root = s.tempRoot;
  // The initialiser of a local static runs once, so the clean-up is registered a single time.
  static bool registered = (std::atexit(RemoveTempRoot), true);
  (void)registered;
  MakeSkeleton(s.root, s.profile);
  return s.root;
}

}  // namespace

// Built on the first call, so DeviceState can use it whatever the order of static initialisation.
// The vector is never changed afterwards, and references into it stay valid.
const std::vector<DeviceProfile>& KnownProfiles() {
  static const std::vector<DeviceProfile> profiles = MakeProfiles();
  return profiles;
}

// The match is exact, including case. On failure out is left as it was.
bool FindProfile(const std::string& name, DeviceProfile* out) {
  for (const DeviceProfile& p : KnownProfiles()) {
    if (p.name == name) {
      if (out) *out = p;
      return true;
    }
  }
  return false;
}

void SetProfile(const DeviceProfile& profile) {
  DeviceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.profile = profile;
  // A new store folder must exist in the root already in use, but a root that has been removed
  // is not made again: that is SetRoot's work.
  std::error_code ec;
  // Going from sp2003 to sp2002 adds IPSM beside Storage; the old store and its files stay.
  if (!s.root.empty() && fs::is_directory(s.root, ec)) MakeSkeleton(s.root, s.profile);
}

const DeviceProfile& Profile() { return State().profile; }

std::u16string StoreRoot() { return Profile().osMajor == 3 ? u"\\IPSM" : u"\\Storage"; }

std::u16string DocumentsFolder() { return StoreRoot() + u"\\My Documents"; }

// The new root is stored only after the folder and its skeleton exist, so a failure leaves the
// previous root in force. The skeleton is made under the lock because it depends on the current
// profile.
bool SetRoot(const std::string& hostFolder) {
  if (hostFolder.empty()) return false;
  std::error_code ec;
  fs::create_directories(hostFolder, ec);
  if (ec || !fs::is_directory(hostFolder, ec)) return false;
  std::string canonical = fs::canonical(hostFolder, ec).string();
  if (ec) return false;
  DeviceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!MakeSkeleton(canonical, s.profile)) return false;
  s.root = canonical;
  return true;
}

// The first call without a root set creates the temporary folder. The reference is to the live
// string, so a later SetRoot changes what it shows.
const std::string& Root() {
  DeviceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return RootLocked(s);
}

// Passing true accepts missing folders on the way, so a host can ask where a file would go before
// it exists.
std::string HostPath(const std::u16string& devicePath) {
  detail::ResolvedPath resolved;
  DWORD error = 0;
  if (!detail::ResolveDevicePath(devicePath.c_str(), true, &resolved, &error)) return std::string();
  return resolved.host;
}

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
      // increment skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // The lead byte holds the top bits and each later byte six more: U+00E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string FromUtf8(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      // min is the smallest code point that needs this length. A smaller result is an overlong
      // form and is refused below: E0 80 80 decodes to 0, under 0x800.
      extra = 1, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, c = b & 0x07, min = 0x10000;
    } else {
      out += u'\xFFFD';
      ++i;
      continue;
    }
    size_t j = 1;
    // j counts the bytes taken, lead included. It stops before a byte that is no continuation, so
    // in E2 82 41 it ends at 2, one replacement is written, and 41 is then read as a letter of its
    // own.
    for (; j <= static_cast<size_t>(extra) && i + j < n; ++j) {
      const unsigned char t = static_cast<unsigned char>(text[i + j]);
      if ((t & 0xC0) != 0x80) break;
      c = (c << 6) | (t & 0x3F);
    }
    if (j != static_cast<size_t>(extra) + 1 || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += u'\xFFFD';  // one replacement for the broken sequence, then resynchronise
      i += (j > 1) ? j : 1;
      continue;
    }
    if (c >= 0x10000) {
      // The reverse of the joining in ToUtf8: 0x1F600 leaves 0xF600, which splits into D83D and
      // DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += j;
  }
  return out;
}

namespace detail {

// Returns a copy, which a later SetRoot does not alter.
std::string RootFolder() { return Root(); }

// Counts 16-bit units, so a surrogate pair counts as two. The text must be non-null and
// terminated.
size_t WideLength(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace detail
}  // namespace simdev

namespace {
// One value per thread, so a failure on one thread does not overwrite the code another is about to
// read.
thread_local DWORD t_lastError = 0;
}

// Reading does not clear the code; it stays until the same thread sets another.
extern "C" DWORD GetLastError() { return t_lastError; }
extern "C" void SetLastError(DWORD code) { t_lastError = code; }
