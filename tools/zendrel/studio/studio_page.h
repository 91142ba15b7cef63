// The studio's own page (studio/index.html, studio.css, studio.js), built into the program so the
// server never reads a file a request names.
#pragma once

#include <string>

namespace zendrel {

struct PageFile {
  const char* contentType;
  const char* body;
};

// The page's file at a request path ("/", "/studio.js", ...), or null.
const PageFile* StudioPageFile(const std::string& requestPath);

}  // namespace zendrel
