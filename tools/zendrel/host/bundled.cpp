#include <unistd.h>

#include <filesystem>

#include "host/commands.h"
#include "host/device_setup.h"

namespace fs = std::filesystem;

namespace zendrel {

std::string DeviceHelp() {
  // The profiles listed under the option's description, one a line.
  std::string profiles;
  const std::string list = ProfileList();
  for (size_t at = 0; at < list.size();) {
    const size_t end = list.find('\n', at);
    profiles += std::string(19, ' ') + list.substr(at, end - at) + "\n";
    at = end == std::string::npos ? list.size() : end + 1;
  }
  return "Device:\n"
         "  --device PROFILE   the simulated device, one of (the first is the default):\n" +
         profiles +
         "  --root DIR         a prepared folder to use as the device's root folder \"\\\" (kept as it is)\n"
         "  --skin-dir DIR     another folder to look for the layout's pictures in (may be repeated)\n"
         "\n"
         "Pictures: the layout names device paths (\\Storage\\Skins\\gauge.bmp). Unless --root is given, the "
         "host makes a fresh device root and copies to each such path the file of the same name (without "
         "regard to case) found beside the layout or in a --skin-dir, so a layout beside its pictures just "
         "works. Paths are first rewritten for the profile's store as the plug-in does (\\IPSM <-> \\Storage).\n";
}

std::string BundledFile(const std::string& name) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    fs::path bin = fs::path(self).parent_path();
    for (fs::path p : {bin / ".." / ".." / "examples" / name, bin / ".." / "examples" / name,
                       bin / ".." / "share" / "zendrel" / "examples" / name}) {
      std::error_code ec;
      if (!fs::exists(p, ec)) continue;
      // Shown in reports: relative to the working folder where that is shorter.
      fs::path found = fs::weakly_canonical(p, ec);
      fs::path relative = fs::relative(found, fs::current_path(ec), ec);
      if (!ec && !relative.empty() && relative.string().rfind("../..", 0) != 0) return relative.string();
      return found.string();
    }
  }
  return (fs::path("examples") / name).string();
}

}  // namespace zendrel
