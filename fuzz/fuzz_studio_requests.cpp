// The studio's request handling without sockets: a request's Host and Origin checks, the move's
// JSON body against a layout file on disk, and the move's text edit on layout bytes from outside.
// A move either leaves the layout's bytes as they were or changes only what it says it does.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "common/file_bytes.h"
#include "studio/layout_move.h"
#include "studio/move_request.h"
#include "studio/request_rules.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_studio_requests: %s\n", what);
  std::abort();
}

const std::string& Folder() {
  static const std::string folder = [] {
    std::string name = (std::filesystem::temp_directory_path() / "fuzz-studio-XXXXXX").string();
    if (!mkdtemp(name.data())) Fail("cannot make a folder");
    return name;
  }();
  return folder;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The input: a selector byte, then fields split at the first two NUL bytes.
struct Fields {
  std::string a, b, c;
};
Fields Split(const std::string& s) {
  Fields f;
  size_t one = s.find('\0');
  f.a = s.substr(0, one);
  if (one == std::string::npos) return f;
  size_t two = s.find('\0', one + 1);
  f.b = s.substr(one + 1, two == std::string::npos ? std::string::npos : two - one - 1);
  if (two != std::string::npos) f.c = s.substr(two + 1);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Fields f = Split(rest);
  const std::string token = "0123456789abcdef0123456789abcdef";
  switch (data[0] % 3) {
    case 0: {  // Host and Origin: what a page elsewhere could send
      const bool host = zendrel::LoopbackHost(f.a, 8765);
      zendrel::OwnOrigin(&f.b, f.a);
      if (host && f.a.find(':') == std::string::npos) Fail("a loopback host without the port");
      break;
    }
    case 1: {  // the text edit on layout bytes
      const std::string element = f.b.empty() ? "percent" : f.b;
      const int x = static_cast<int>(f.c.size() % 200) - 100, y = static_cast<int>(f.c.size() / 3 % 500);
      try {
        const std::string after = zendrel::MoveElementInLayout(f.a, element, static_cast<int>(f.c.size() % 3), x, y);
        // A second move to the same place changes nothing more.
        if (zendrel::MoveElementInLayout(after, element, static_cast<int>(f.c.size() % 3), x, y) != after)
          Fail("moving again to the same place changed the text");
      } catch (const zendrel::LayoutEditError&) {
      }
      break;
    }
    default: {  // POST /move: a JSON body and an Origin against a layout file
      const std::string layout = Folder() + "/layout.xml";
      Write(layout, f.a);
      const std::string origin = f.c;
      zendrel::StudioAnswer a =
          zendrel::HandleMove(f.b, origin.empty() ? nullptr : &origin, "127.0.0.1:8765", token, layout);
      const std::string after = zendrel::ReadWholeFile(layout);
      if (a.status != 200 && after != f.a) Fail("a refused move changed the layout");
      if (a.status == 200 && a.json != "{\"ok\":true}") Fail("a move answered 200 without ok");
      if (a.status != 200 && a.json.find("\"error\"") == std::string::npos) Fail("a refusal without an error");
      const nlohmann::json body = nlohmann::json::parse(f.b, nullptr, false);
      if (a.status == 200 && !(body.is_object() && body.value("token", nlohmann::json()) == token))
        Fail("a move without the token went through");
      break;
    }
  }
  return 0;
}
