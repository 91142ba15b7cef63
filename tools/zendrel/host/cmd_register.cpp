#include <cstdio>
#include <memory>

#include "host/cli.h"
#include "host/commands.h"
#include "host/device_setup.h"
#include "common/errors.h"
#include "host/plugin_host.h"

namespace zendrel {
namespace {

const char kHelp[] =
    "Usage: zendrel %s [--root DIR] [--device PROFILE]\n"
    "\n"
    "Runs the module's %s export on the simulated device and prints the device's registry as REGEDIT4 "
    "text afterwards.\n"
    "\n"
    "  --root DIR         the device folder whose registry (a .reg file in it) is changed; without it a "
    "fresh device is used and discarded\n"
    "  --device PROFILE   sp2003 (the default) or sp2002\n"
    "\n"
    "Exit status 1 when the export answers a failure (unregistering what is not registered fails).\n";

std::string Name(HRESULT hr) {
  if (hr == S_OK) return "S_OK";
  if (hr == E_FAIL) return "E_FAIL";
  return HResultText(hr);
}

}  // namespace

int RunRegister(int argc, char** argv, bool unregister) {
  const char* command = unregister ? "unregister" : "register";
  const char* exportName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  Args args({"--root", "--device"}, {});
  if (!args.Parse(argc, argv, 2)) {
    char help[sizeof kHelp + 64];
    std::snprintf(help, sizeof help, kHelp, command, exportName);
    PrintHelp(help);
    return 0;
  }
  if (!args.Positional().empty()) throw UsageError("unexpected argument '" + args.Positional()[0] + "'");
  simdev::SetProfile(SelectProfile(args.Get("--device")));
  std::unique_ptr<TempFolder> temp;
  if (args.Has("--root")) {
    UseRoot(args.Get("--root"), false);
  } else {
    temp = std::make_unique<TempFolder>("zendrel-registry");
    UseRoot(temp->Path(), false);
  }
  PluginModule module;
  HRESULT hr = unregister ? module.UnregisterServer() : module.RegisterServer();
  std::printf("%s: %s\n", exportName, Name(hr).c_str());
  std::fputs(simdev::RegistryText().c_str(), stdout);
  if (hr != S_OK) {
    std::fprintf(stderr, "zendrel %s: %s answered %s\n", command, exportName, Name(hr).c_str());
    return 1;
  }
  return 0;
}

}  // namespace zendrel
