// What the studio's server answers at all: only requests addressed to this machine's loopback
// names (a page elsewhere that rebinds its own name to 127.0.0.1 is refused), writes only from its
// own page, and files only from the skin's folders, compared by their real paths.
#pragma once

#include <string>
#include <vector>

namespace zendrel {

// "127.0.0.1:PORT", "localhost:PORT" or "[::1]:PORT" (the port may be left out only for 80).
bool LoopbackHost(const std::string& host, int port);

// A request from a page carries its origin; the server's own is "http://" and the Host it was
// asked by. Absent (a script, curl): allowed.
bool OwnOrigin(const std::string* origin, const std::string& host);

// Whether path is a regular file whose real path, links resolved, lies inside one of folders
// (each compared by its own real path).
bool FileInsideFolders(const std::string& path, const std::vector<std::string>& folders);

// Equal strings, compared in a time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);

// 32 hex digits from the system's random source.
std::string RandomToken();

}  // namespace zendrel
