// The subcommands of zendrel; each answers the process's exit status.
#pragma once

#include <string>
#include <vector>

namespace zendrel {

int RunSimulate(int argc, char** argv);
int RunPreview(int argc, char** argv);
int RunRender(int argc, char** argv);
int RunServe(int argc, char** argv);
int RunLint(int argc, char** argv);
int RunRegister(int argc, char** argv, bool unregister);
int RunExample(int argc, char** argv);

// The bundled example's files, found from the program's own place (build/bin/zendrel) or from
// the working folder.
std::string BundledFile(const std::string& name);

// The help text shared by the commands that prepare a device from a layout.
std::string DeviceHelp();

}  // namespace zendrel
