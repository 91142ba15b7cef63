// zendrel: the development host of the Zendrel plug-in and its skin tools.
#include <cstdio>
#include <exception>
#include <string>

#include "host/cli.h"
#include "host/commands.h"
#include "formats/version.h"
#include "common/errors.h"
#include "common/interrupt.h"

namespace {

const char kUsage[] =
    "Usage: zendrel COMMAND [OPTIONS]\n"
    "\n"
    "Plays the home screen on the simulated device with build/bin/quorvane.dll, loaded through its exports.\n"
    "\n"
    "Commands:\n"
    "  simulate     replay a battery log through the plug-in; writes frames, estimates.csv and report.html\n"
    "  preview      a contact sheet of a skin at 0 to 100 percent, on battery and on external power\n"
    "  render       one state of a skin: a percent, a power source, selected or not\n"
    "  serve        the skin studio: a live page of the skin in every state, beside lint's findings\n"
    "  lint         what the plug-in will make of a layout, line by line\n"
    "  register     run DllRegisterServer on the simulated device and print the registry\n"
    "  unregister   run DllUnregisterServer and print the registry\n"
    "  example      write the bundled example: layout, skin pictures and a modelled battery log\n"
    "\n"
    "Run 'zendrel COMMAND --help' for the options of a command; -q says only warnings and errors, "
    "-v says more. 'zendrel --version' prints the version.\n"
    "Exit status: 0 done, 1 failed (or lint found an error), 2 bad command line, 130 stopped by Ctrl-C, SIGTERM "
    "or SIGHUP.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    zendrel::PrintHelp(kUsage, stderr);
    return 2;
  }
  std::string command = argv[1];
  try {
    if (command == "-h" || command == "--help" || command == "help") {
      zendrel::PrintHelp(kUsage);
      return 0;
    }
    if (command == "--version" || command == "-V") {
      std::printf("zendrel " ZENDREL_VERSION_TEXT ", the development host of quorvane.dll\n");
      return 0;
    }
    if (command == "simulate") return zendrel::RunSimulate(argc, argv);
    if (command == "preview") return zendrel::RunPreview(argc, argv);
    if (command == "render") return zendrel::RunRender(argc, argv);
    if (command == "serve") return zendrel::RunServe(argc, argv);
    if (command == "lint") return zendrel::RunLint(argc, argv);
    if (command == "register") return zendrel::RunRegister(argc, argv, false);
    if (command == "unregister") return zendrel::RunRegister(argc, argv, true);
    if (command == "example") return zendrel::RunExample(argc, argv);
    const std::string near = zendrel::Nearest(command, {"simulate", "preview", "render", "serve", "lint", "register",
                                                        "unregister", "example", "--version", "--help"});
    std::fprintf(stderr, "zendrel: unknown command '%s'%s\n\n", command.c_str(),
                 near.empty() ? "" : (" (did you mean " + near + "?)").c_str());
    zendrel::PrintHelp(kUsage, stderr);
    return 2;
  } catch (const zendrel::UsageError& e) {
    std::fprintf(stderr, "zendrel %s: %s\nRun 'zendrel %s --help' for its options.\n", command.c_str(), e.what(),
                 command.c_str());
    return 2;
  } catch (const zendrel::Interrupted&) {
    std::fprintf(stderr, "\nzendrel %s: interrupted; the run's temporary files are removed\n", command.c_str());
    return 130;
  } catch (const zendrel::InputError& e) {
    std::fprintf(stderr, "zendrel %s: %s\n", command.c_str(), e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zendrel %s: %s\n", command.c_str(), e.what());
    return 1;
  }
}
