#pragma once
// RenderNodeKindTable: how node preparation builds the nodes of each renderer kind (bits 0-5
// of RendererFlags; only kinds 0-15 have entries). A kind without entries is built by the
// default path: its jobs defer every renderer to the main thread, where the renderer's own
// PrepareRenderNode builds it. A kind that registers a main-thread function may also give a
// job function that builds nodes on worker threads and defers only what it cannot build there.
//
// One program-wide table, written on the main thread at start-up (and by tests, which put
// back what they found) and only read while a preparation runs.

#include <cstdint>

struct NodePreparationChunk;

using NodeKindPrepareFunction = void (*)(NodePreparationChunk& chunk);
// Called once per preparation; the word is handed to the kind's functions through the context
// and given back to the destroy function at its end.
using NodeKindCreateUserDataFunction = uintptr_t (*)();
using NodeKindDestroyUserDataFunction = void (*)(uintptr_t userData);

struct RenderNodeKindEntry {
    NodeKindCreateUserDataFunction createUserData = nullptr;
    NodeKindDestroyUserDataFunction destroyUserData = nullptr;
    NodeKindPrepareFunction prepareOnMainThread = nullptr;
    // Runs on a worker thread; used only when prepareOnMainThread is set.
    NodeKindPrepareFunction prepareInJob = nullptr;
};

namespace RenderNodeKindTable {
constexpr uint32_t KindCount = 16;
// The entry of a kind; kinds from KindCount on share one empty entry.
const RenderNodeKindEntry& Get(uint32_t kind);
}  // namespace RenderNodeKindTable

// Fills the entry of kind (below 16; any other kind is reported and ignored).
void RegisterRenderNodeKind(uint32_t kind, NodeKindPrepareFunction prepareOnMainThread,
                            NodeKindPrepareFunction prepareInJob, NodeKindCreateUserDataFunction createUserData,
                            NodeKindDestroyUserDataFunction destroyUserData);
// Puts a whole entry back (tests restore what they replaced); same kind rule.
void SetRenderNodeKindEntry(uint32_t kind, const RenderNodeKindEntry& entry);
