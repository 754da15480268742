#pragma once
// ScriptJsonListCache: the JSON command lists (kinds 8 and 9) of script classes, built once per
// class and kind and kept until the classes die. The script-facing entry points run on plain
// serializable classes, which have no info record and so no transfer table; without this cache
// every call would describe the class again by reflection.
//
// A list is built outside the lock, exactly as for one call, then published: the first thread
// to insert its list for a key wins, a thread that loses frees its own and uses the published
// one (the transfer table's rule, with a lock held only to look up and insert). Published lists
// never change until Clear, so a run reads one without the lock. Whatever a build reports (a
// 64-bit enum field, the nesting limit) is therefore reported once per cached list.
//
// Life: Create in the JSON module's initialise, Destroy in its shut-down. Clear runs on the
// class caches' drop list (before the assemblies unload or reload, while the classes still live)
// and on every assemblies-loaded event, so that no list of a replaced class survives. Clear and
// Destroy run on the main thread when no conversion runs (an assembly load flushes the jobs
// first; shut-down comes after the last one). Without an instance Find answers null and the
// entry points build a list per call.
//
// Memory: the lists and the map's buckets under label 68.

#include <cstddef>

#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_field_command.h"

namespace ScriptJsonListCache {

// A second Create while one exists does nothing.
void Create();
void Destroy();
bool Exists();
// Frees every cached list and goes back to an empty map; nothing without an instance.
void Clear();

// The class's list of kind JsonWrite or JsonRead, built on first use; null without an
// instance, for a null class or another kind.
const TransferCommandList* Find(ScriptClassPtr klass, ScriptTransferKind kind);

// Lists held (one per class and kind).
size_t Size();

}  // namespace ScriptJsonListCache
