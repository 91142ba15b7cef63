// zendrel lint: what the plug-in will make of a layout, line by line.
#include <cstdio>
#include <memory>

#include "host/cli.h"
#include "host/commands.h"
#include "host/device_setup.h"
#include "common/errors.h"
#include "common/printable.h"
#include "skin/layout_lint.h"

namespace zendrel {
namespace {

const char kHelp[] =
    "Usage: zendrel lint FILE [--device PROFILE] [--skin-dir DIR] [--root DIR]\n"
    "\n"
    "Says, line by line, what the plug-in will make of a layout: elements and attributes it ignores and "
    "why (names are case-sensitive: 'Skin' is not 'skin'), \"font-weight\" values other than \"bold\", "
    "numbers with trailing text ('12px' is read as 12) or none, values too long for their field, "
    "pictures that do not exist on the device or do not decode, alpha channels the plug-in ignores, "
    "path forms the device or the plug-in's store rewrite does not take (drive letters, forward slashes, "
    "\\storage for \\Storage), a gauge of odd height, margins wider than the gauge, pictures and texts "
    "that run out of the plug-in's rectangle or the screen, pictures under the texts, texts whose theme "
    "colour has less than 3:1 contrast with the pixels under them (on the dark and the light theme), a \"format\" that "
    "matches none of the twelve codes, a missing \"refresh\". A misspelt name gets the nearest known one.\n"
    "\n"
    "Each finding is FILE:LINE:COLUMN: at the attribute or element it is about. "
    "FILE is a home-screen layout (the \"plugin\" element with the plug-in's clsid is checked) or the "
    "plug-in's node alone. Where quorvane.dll can be loaded, the plug-in itself reads the layout and "
    "what it keeps is checked too.\n"
    "\n"
    "Exit status: 1 when an error was found, 0 otherwise (warnings alone give 0), 2 on a bad command line.\n"
    "\n";

}  // namespace

void RefuseLayoutErrors(const Args& args, const LayoutFile& layout, const simdev::DeviceProfile& profile,
                        bool ownRoot) {
  const std::vector<LintError> errors = LayoutErrors(layout, profile, ownRoot, args.GetAll("--skin-dir"));
  if (errors.empty()) return;
  if (args.Has("--force")) {
    for (const LintError& e : errors)
      std::fputs(Printable(layout.Path() + ":" + std::to_string(e.line) + ": error (going on, --force): " + e.text + "\n")
                     .c_str(),
                 stderr);
    return;
  }
  std::string more = errors.size() > 1 ? " (and " + std::to_string(errors.size() - 1) + " more error(s))" : "";
  throw InputError(layout.Path(), errors.front().line,
                   errors.front().text + more + "; 'zendrel lint' lists them, --force goes on regardless");
}

int RunLint(int argc, char** argv) {
  Args args({"--device", "--skin-dir", "--root"}, {});
  if (!args.Parse(argc, argv, 2)) {
    PrintHelp(std::string(kHelp) + DeviceHelp());
    return 0;
  }
  if (args.Positional().size() != 1) throw UsageError("lint takes one layout FILE");
  simdev::DeviceProfile profile = SelectProfile(args.Get("--device"));
  simdev::SetProfile(profile);
  std::unique_ptr<TempFolder> temp;
  const bool ownRoot = ChooseRoot(args, "zendrel-lint", &temp);
  LayoutFile layout(args.Positional()[0]);
  return PrintLayoutFindings(layout, profile, ownRoot, args.GetAll("--skin-dir"));
}

}  // namespace zendrel
