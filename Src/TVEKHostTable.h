// The host's callback table as the library uses it: where it is, which of
// the newer slots this host's table has, and how much room the library gives
// the host for the texts it writes.
#pragma once

#include <TVEK/TVEKHost.h>

#include <cstddef>
#include <cstdint>

// The host's table: null until TVEKInitializePlugins, never cleared after.
// C linkage because the pass-through stubs load it by name.
extern "C" const TVEKHostHooks* gHooks;
extern void* gSelf;

// A table field's slot number, from the table's own layout.
#define TVEK_SLOT(field) static_cast<int>(offsetof(TVEKHostHooks, field) / 8)

// Reads the table's header once, at initialization: which of the slots that
// older tables lack this one has.
void TVEKReadHostTable(const TVEKHostHooks* hooks);
// Whether the host's table reaches the slot. Every slot that older tables
// lack is tested through this before it is called; the others are always
// there.
bool TVEKHostReaches(int slot);

// Room for the texts the host writes, one constant per slot. Larger than
// what the host is asked to write, so that a host text that is too long is
// cut on its way to a plugin instead of running over memory.
inline constexpr int kAircraftTextRoom = 4096;  // slot 29, each of its two texts (256 asked)
inline constexpr int kFolderPathRoom = 4096;    // slots 37 and 38 (512 asked)

// Slots 5 and 6's flag: who asks where the mouse is.
inline constexpr int kMouseAskedByLibrary = 0;
inline constexpr int kMouseAskedByPlugin = 1;
