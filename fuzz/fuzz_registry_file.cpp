// The simulated registry's file from outside: whatever it holds, reading it, writing the tree and
// reading that again must give the same text (the file is stable once written).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "registry/registry_internal.h"

namespace {

std::string RoundTrip(const std::string& text) {
  std::shared_ptr<simdev::detail::RegKey> roots[simdev::detail::kRegRootCount];
  for (auto& root : roots) root = std::make_shared<simdev::detail::RegKey>();
  simdev::detail::ParseRegedit4(text, roots);
  return simdev::detail::FormatRegedit4(roots);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string first = RoundTrip(std::string(reinterpret_cast<const char*>(data), size));
  const std::string second = RoundTrip(first);
  if (first != second) {
    fprintf(stderr, "registry text changed when read again:\n--- first\n%s\n--- second\n%s\n", first.c_str(),
            second.c_str());
    abort();
  }
  return 0;
}
