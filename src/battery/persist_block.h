// The PersistBlock: the run of the state record from m_showPercent to m_debug as the 3200-byte
// image the host keeps. Written and read field by field in little-endian order, so 32- and 64-bit
// builds produce the same bytes.
#pragma once

#include "battery/plugin_state.h"
#include "formats/persist_block_format.h"

// Units after a text's terminator are written as 0, so a saved block carries no stale text.
void WritePersistBlock(const PluginState& s, BYTE block[kPersistBlockSize]);
// A block from outside is not trusted: every text field ends within its capacity afterwards.
void ReadPersistBlock(PluginState& s, const BYTE block[kPersistBlockSize]);

// The state record's member behind a number, text or byte field of the block, found by its
// offset; null when no field of that kind starts there.
LONG* BlockLongField(PluginState& s, unsigned offset);
WCHAR* BlockTextField(PluginState& s, unsigned offset, unsigned* capacity);
BYTE* BlockByteField(PluginState& s, unsigned offset);
