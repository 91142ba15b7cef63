// What the plug-in will make of a layout: lint's findings, and the ones it marks as errors for the
// commands that refuse to run such a layout, so that lint and those commands agree on what an error is.
#pragma once

#include <string>
#include <vector>

#include "host/cli.h"
#include "device_control.h"
#include "common/layout_file.h"

namespace zendrel {

struct LintError {
  int line;
  std::string text;
};

// Prints every finding, FILE:LINE:COLUMN: first, and their count; answers lint's exit status.
int PrintLayoutFindings(const LayoutFile& layout, const simdev::DeviceProfile& profile, bool ownRoot,
                        const std::vector<std::string>& skinDirs);

std::vector<LintError> LayoutErrors(const LayoutFile& layout, const simdev::DeviceProfile& profile, bool ownRoot,
                                    const std::vector<std::string>& skinDirs);

// Throws InputError naming the first error unless the command line has --force, which prints them
// on stderr and goes on.
void RefuseLayoutErrors(const Args& args, const LayoutFile& layout, const simdev::DeviceProfile& profile,
                        bool ownRoot);

}  // namespace zendrel
