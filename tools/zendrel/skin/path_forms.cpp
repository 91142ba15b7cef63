#include "skin/path_forms.h"

#include <cctype>

namespace zendrel {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string StoreOf(DWORD osMajor) { return osMajor == 4 ? "\\Storage" : "\\IPSM"; }

// The other generation of device, whose store the plug-in's rewrite turns into this one's.
std::string OtherDevice(const simdev::DeviceProfile& profile) {
  for (const simdev::DeviceProfile& p : simdev::KnownProfiles())
    if (p.osMajor != profile.osMajor) return p.description;
  return "the other device generation";
}

// The folder a path begins with ("\Storage Card" for "\Storage Card\a.bmp").
std::string FirstFolder(const std::string& path) {
  size_t end = path.find('\\', 1);
  return end == std::string::npos ? path : path.substr(0, end);
}

}  // namespace

std::vector<PathFinding> PathFormFindings(const std::string& written, const std::string& devicePath,
                                          const simdev::DeviceProfile& profile, bool* unusable) {
  std::vector<PathFinding> found;
  *unusable = false;
  if (written.empty()) return found;
  const std::string here = StoreOf(profile.osMajor), there = StoreOf(profile.osMajor == 4 ? 3 : 4);
  if (written.size() >= 2 && std::isalpha(static_cast<unsigned char>(written[0])) && written[1] == ':') {
    *unusable = true;
    found.push_back({PathFinding::Error, "\"" + written + "\" begins with a drive letter: the device has no drives, "
                                         "its paths begin at \\ (" + here + "\\... for the persistent store)"});
    return found;
  }
  if (written.find('/') != std::string::npos) {
    std::string fixed = written;
    for (char& c : fixed) c = c == '/' ? '\\' : c;
    found.push_back({PathFinding::Warning, "\"" + written + "\" uses forward slashes: write the device's backslashes "
                                           "(\"" + fixed + "\"); the plug-in adapts \\Storage and \\IPSM to the "
                                           "device's store, never /Storage or /IPSM"});
    return found;
  }
  if (written[0] != '\\') {
    found.push_back({PathFinding::Warning, "\"" + written + "\" is relative: the device has no current folder and "
                                           "opens it from the root, as \"\\" + written + "\""});
    return found;
  }
  const std::string folder = FirstFolder(written), opened = FirstFolder(devicePath);
  if (Lower(folder) == Lower(here) || Lower(folder) == Lower(there)) {
    if (folder == here || folder == there) return found;  // adapted as it should be
    if (Lower(opened) == Lower(here))
      found.push_back({PathFinding::Warning, "\"" + folder + "\" is not \"" + here + "\": the device finds it here, "
                                             "where names are compared without case, but the plug-in's rewrite is "
                                             "case-sensitive, so on " + OtherDevice(profile) +
                                             " it is not adapted to " + there});
    else
      found.push_back({PathFinding::Error, "\"" + folder + "\" is not \"" + there + "\": the plug-in's rewrite is "
                                           "case-sensitive and leaves it as written, and " + profile.description +
                                           " has no " + folder + " (its store is " + here + ")"});
    return found;
  }
  found.push_back({PathFinding::Note, "\"" + written + "\" is not on the persistent store (" + here + " or " + there +
                                      "): the plug-in opens it as written on every device"});
  return found;
}

}  // namespace zendrel
