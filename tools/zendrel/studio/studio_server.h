// The studio's web server: one page, renders of the skin in any state through SkinRenderer, the
// layout's text with lint's findings, and an event stream that tells the page when the layout
// or a picture changed on disk. It listens on 127.0.0.1 only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/cli.h"

namespace zendrel {

struct StudioOptions {
  std::string layoutPath;
  std::vector<std::string> lintArguments;  // --device, --skin-dir, --root as given to serve
  std::vector<std::string> watchFolders;    // the layout's folder and the --skin-dir folders
  std::vector<std::string> servedFolders;   // those and --root: the only places files are served from
  int port = 0;                             // 0: a free port
  int64_t stopAfterSeconds = 0;             // 0: until interrupted
  int renderBudget = 60;                    // render units a second (a cell 1, a contact sheet 10)
};

// Runs until SIGINT or SIGTERM (or the stop time); prints the address it serves once listening.
int RunStudio(const Args& args, const StudioOptions& options);

}  // namespace zendrel
