// Private to the module sources: the handle that stands for the process itself.
#pragma once

#include "platform.h"

namespace simdev {
namespace detail {

// What GetModuleHandleW(NULL) answers, and the module of resources registered for none.
HMODULE ProcessModule();

}  // namespace detail
}  // namespace simdev
