// zendrel: the development host of the Zendrel plug-in and its skin tools.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "host/cli.h"
#include "host/commands.h"
#include "formats/version.h"
#include "common/errors.h"
#include "common/interrupt.h"
#include "common/printable.h"

namespace {

// The one list of commands: the dispatcher, the help and the did-you-mean all read it.
struct Command {
  const char* name;
  const char* summary;
  int (*run)(int argc, char** argv);
};

const Command kCommands[] = {
    {"simulate", "replay a battery log through the plug-in; writes frames, estimates.csv and report.html",
     zendrel::RunSimulate},
    {"preview", "a contact sheet of a skin at 0 to 100 percent, on battery and on external power", zendrel::RunPreview},
    {"render", "one state of a skin: a percent, a power source, selected or not", zendrel::RunRender},
    {"serve", "the skin studio: a live page of the skin in every state, beside lint's findings", zendrel::RunServe},
    {"lint", "what the plug-in will make of a layout, line by line", zendrel::RunLint},
    {"register", "run DllRegisterServer on the simulated device and print the registry",
     [](int argc, char** argv) { return zendrel::RunRegister(argc, argv, false); }},
    {"unregister", "run DllUnregisterServer and print the registry",
     [](int argc, char** argv) { return zendrel::RunRegister(argc, argv, true); }},
    {"example", "write the bundled example: layout, skin pictures and a modelled battery log", zendrel::RunExample},
};

std::string Usage() {
  std::string text =
      "Usage: zendrel COMMAND [OPTIONS]\n"
      "\n"
      "Plays the home screen on the simulated device with build/bin/quorvane.dll, loaded through its exports.\n"
      "\n"
      "Commands:\n";
  size_t column = 0;
  for (const Command& c : kCommands) column = std::max(column, std::strlen(c.name) + 3);
  for (const Command& c : kCommands) {
    std::string name = c.name;
    name.resize(column, ' ');
    text += "  " + name + c.summary + "\n";
  }
  text +=
      "\n"
      "Run 'zendrel COMMAND --help' for the options of a command; -q says only warnings and errors, "
      "-v says more. 'zendrel --version' prints the version.\n"
      "Exit status: 0 done, 1 failed (or lint found an error), 2 bad command line, 130 stopped by Ctrl-C, "
      "SIGTERM or SIGHUP.\n";
  return text;
}

std::string NearestCommand(const std::string& typed) {
  std::vector<std::string> names;
  for (const Command& c : kCommands) names.push_back(c.name);
  names.insert(names.end(), {"--version", "--help"});
  return zendrel::Nearest(typed, names);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    zendrel::PrintHelp(Usage(), stderr);
    return 2;
  }
  std::string command = argv[1];
  try {
    if (command == "-h" || command == "--help" || command == "help") {
      zendrel::PrintHelp(Usage());
      return 0;
    }
    if (command == "--version" || command == "-V") {
      std::printf("zendrel " ZENDREL_VERSION_TEXT ", the development host of quorvane.dll\n");
      return 0;
    }
    for (const Command& c : kCommands)
      if (command == c.name) return c.run(argc, argv);
    const std::string near = NearestCommand(command);
    std::fprintf(stderr, "zendrel: unknown command '%s'%s\n\n", zendrel::Printable(command).c_str(),
                 near.empty() ? "" : (" (did you mean " + near + "?)").c_str());
    zendrel::PrintHelp(Usage(), stderr);
    return 2;
  } catch (const zendrel::UsageError& e) {
    std::fprintf(stderr, "zendrel %s: %s\nRun 'zendrel %s --help' for its options.\n", command.c_str(),
                 zendrel::Printable(e.what()).c_str(), command.c_str());
    return 2;
  } catch (const zendrel::Interrupted&) {
    std::fprintf(stderr, "\nzendrel %s: interrupted; the run's temporary files are removed\n", command.c_str());
    return 130;
  } catch (const zendrel::InputError& e) {
    std::fprintf(stderr, "zendrel %s: %s\n", command.c_str(), zendrel::Printable(e.what()).c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zendrel %s: %s\n", command.c_str(), zendrel::Printable(e.what()).c_str());
    return 1;
  }
}
