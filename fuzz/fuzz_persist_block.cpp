// A saved block from outside: read into the state record, its texts checked, then written, read
// and written again, which must give the same block. The two writes start from different fillings,
// so a byte the writer leaves alone shows too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "battery/persist_block.h"
#include "state_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The host hands over exactly one block: shorter inputs are padded with zeros, longer ones cut.
  BYTE block[kPersistBlockSize] = {};
  memcpy(block, data, size < sizeof(block) ? size : sizeof(block));
  PluginState state;
  ReadPersistBlock(state, block);
  fuzzcheck::CheckTexts(state);

  BYTE saved[kPersistBlockSize];
  memset(saved, 0xA5, sizeof(saved));
  WritePersistBlock(state, saved);
  PluginState reread;
  ReadPersistBlock(reread, saved);
  fuzzcheck::CheckTexts(reread);

  BYTE savedAgain[kPersistBlockSize];
  memset(savedAgain, 0x5A, sizeof(savedAgain));
  WritePersistBlock(reread, savedAgain);
  if (memcmp(saved, savedAgain, kPersistBlockSize) != 0) fuzzcheck::Fail("block changed on a second write");
  return 0;
}
