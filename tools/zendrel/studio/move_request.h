// POST /move, the studio's only request that changes a file: the page's drag of an element writes
// its new x and y into the layout, with the token the page was given.
#pragma once

#include <string>

namespace zendrel {

struct StudioAnswer {
  int status = 200;
  std::string json;  // {"ok":true} or {"error":"..."}
};

// body: {"token": T, "element": NAME, "index": I, "x": X, "y": Y}. origin is null when the request
// has none; host is the request's Host, already found to be the loopback's. The layout is written
// beside itself and moved into place, so a watcher sees one whole new file.
StudioAnswer HandleMove(const std::string& body, const std::string* origin, const std::string& host,
                        const std::string& token, const std::string& layoutPath);

// The names of the plug-in's children that have a position.
bool MovableElement(const std::string& name);

}  // namespace zendrel
