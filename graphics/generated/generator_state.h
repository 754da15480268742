#pragma once
// GeneratorState: everything a generated material needs to have its outputs computed: its
// inputs, image slots and output records, the linked package it is attached to and the archive
// content it shares, the generator name, the content-cache key, the generation mode and the
// flags that drive regeneration. The job manager runs copies of it.
//
// Ownership: an attached state holds one reference on its package and one on its archive
// content; a copy takes its own. The counts change atomically.
//
// Threads: the material's own state on the main thread; copies on the job manager's thread.

#include <cstdint>
#include <set>
#include <vector>

#include "core/containers/core_string.h"
#include "core/hash/hash128.h"
#include "core/memory/stl_allocator.h"
#include "graphics/generated/generator_archive.h"
#include "graphics/generated/generator_input.h"
#include "graphics/generated/image_slot.h"
#include "graphics/generated/linked_package.h"
#include "graphics/generated/output_record.h"

namespace GeneratorStateFlags {
constexpr uint32_t StoredModeBit = 0x1;
constexpr uint32_t Animated = 0x4;
constexpr uint32_t DuplicateOutputs = 0x8;
constexpr uint32_t FixedLinkInputs = 0x20;
constexpr uint32_t Quick = 0x40;
constexpr uint32_t UseLinkCache = 0x80;
constexpr uint32_t RegeneratedAll = 0x200;
constexpr uint32_t Failed = 0x800;
constexpr uint32_t ReadableOutputs = 0x1000;
constexpr uint32_t Attached = 0x8000;
constexpr uint32_t Cached = 0x10000;
constexpr uint32_t CacheBypassed = 0x20000;
constexpr uint32_t Released = 0x40000;
constexpr uint32_t RegenerateAll = 0x80000;
}  // namespace GeneratorStateFlags

class MaterialJobManager;

// Output archive ids of one generation run, ascending.
using GeneratorOutputIdSet = std::set<uint32_t, std::less<uint32_t>, StlAllocator<uint32_t, Label77>>;

class GeneratorState {
public:
    GeneratorState() = default;
    ~GeneratorState() { ReleaseShared(); }
    GeneratorState(const GeneratorState& other) { *this = other; }
    // Shares the source's package and archive content (references taken before the old ones
    // are released) and copies everything else; copied image slots start without images.
    GeneratorState& operator=(const GeneratorState& other);

    // Releases the package and the archive content and clears both.
    void ReleaseShared();
    // Takes a reference on content (may be null) and releases the one held.
    void ShareContent(GeneratorArchiveContent* content);
    void AttachPackage(LinkedPackage* linked);
    void FreeSlotImages();

    // ---- Generation run (manager thread, on a job copy; generation_run.cpp) ----
    // Brings the outputs up to date: from the content cache when it holds them all, otherwise
    // by sending the changed inputs and computing the outputs they affect. False when nothing
    // was computed. Errors are posted to the main thread and the run goes on.
    bool Generate(MaterialJobManager& manager);
    void ApplyInputs(MaterialJobManager& manager, bool& dirty, bool hintPass, GeneratorOutputIdSet& requested);
    void SelectOutputs(MaterialJobManager& manager, bool& dirty, bool secondPass, GeneratorOutputIdSet& requested,
                       const GeneratorOutputIdSet& loaded);

    // ---- Content cache (generated_content_cache.cpp) ----
    // Modes 4 and 5 keep their outputs in a folder of the local file cache named from the
    // content hash; each output is one cache file named from its archive id. Every path is
    // built from the cache root, the hash and the id; names read from the folder's info file
    // are kept only when they are plain names of this folder's files.
    // The folder's path (made when create is set); empty without a file cache folder.
    CoreString CacheFolderPath(bool create) const;
    // Whether every output's file is there with a valid header (main thread, for scripts).
    bool IsFullyCached() const;
    // Every output with a texture read from the cache into the manager's run images; false
    // (the bad files deleted) unless all were read.
    bool LoadFromCache(MaterialJobManager& manager, GeneratorOutputIdSet& loaded);
    // The run's images written to the cache, except those loaded from it.
    void StoreInCache(MaterialJobManager& manager, const GeneratorOutputIdSet& loaded);

    int32_t ownerId = 0;
    LinkedPackage* package = nullptr;
    GeneratorArchiveContent* archiveContent = nullptr;
    CoreString generatorName;
    uint32_t flags = 0;
    GeneratorInputList inputs;
    std::vector<ImageSlot, StlAllocator<ImageSlot, Label77>> imageSlots;
    std::vector<OutputRecord, StlAllocator<OutputRecord, Label77>> outputs;
    Hash128 contentHash;
    int32_t generationMode = 1;
};

// The owner id; 0 for a null state.
inline int32_t OwnerIdOf(const GeneratorState* state) { return state != nullptr ? state->ownerId : 0; }

// Marks every state of the list failed, from the last to the first.
template <class List>
void MarkGeneratorStatesFailed(List& states)
{
    for (auto state = states.rbegin(); state != states.rend(); ++state)
        (*state)->flags |= GeneratorStateFlags::Failed;
}
