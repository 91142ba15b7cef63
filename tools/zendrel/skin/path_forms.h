// What the written form of a picture path means on a device: the device's paths begin at "\",
// use backslashes and have no drive letters, and the plug-in adapts only paths that begin with
// "\Storage" or "\IPSM" exactly (case included) to the device's persistent store.
#pragma once

#include <string>
#include <vector>

#include "device_control.h"

namespace zendrel {

struct PathFinding {
  enum Level { Error, Warning, Note } level;
  std::string text;
};

// Findings on the form of a path as the layout writes it; devicePath is what the plug-in opens on
// this profile. *unusable is set when the device cannot open such a path at all (a drive letter),
// so that whether a file is there means nothing.
std::vector<PathFinding> PathFormFindings(const std::string& written, const std::string& devicePath,
                                          const simdev::DeviceProfile& profile, bool* unusable);

}  // namespace zendrel
