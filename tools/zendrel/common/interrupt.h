// Ctrl-C, SIGTERM and SIGHUP during a long command unwind it as a failure does, so that its temporary
// device root and its staged outputs are removed; a second signal ends the program at once.
#pragma once

#include "common/errors.h"

namespace zendrel {

struct Interrupted : InputError {
  Interrupted() : InputError("interrupted") {}
};

void CatchInterrupts();
// Throws Interrupted once a signal has come; cheap enough to call at every step of a loop.
void ThrowIfInterrupted();

}  // namespace zendrel
