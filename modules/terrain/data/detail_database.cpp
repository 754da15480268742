/*
 * Stores detail densities as a square grid of patches, each holding a list of prototype indices
 * and one block of resolution x resolution bytes per listed prototype, in the same order. Reads
 * and writes of a cell rectangle go through ForEachPatchCells, which cuts it into per-patch
 * ranges. Writing adds a layer when a prototype first appears in a patch and drops it once its
 * block is all zero. Changed patches are marked dirty, the owner's users are notified, and the
 * marks are then cleared. Loaded data has to pass ValidateAfterLoad first, since the other methods
 * take the block sizes on trust.
 */
#include "modules/terrain/data/detail_database.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/log/report.h"
#include "modules/terrain/data/terrain_change_flags.h"

namespace {

// Done in 64 bits so that a rectangle's start plus its size cannot overflow.
int64_t ClampWide(int64_t value, int64_t low, int64_t high) { return value < low ? low : (value > high ? high : value); }

// The position of prototype among the patch's layers, or -1.
int32_t FindLayer(const DetailPatch& patch, int32_t prototype)
{
    for (uint32_t i = 0; i < patch.layers.Size(); ++i)
        if (patch.layers[i] == prototype)
            return int32_t(i);
    return -1;
}

// Closes the gap in both arrays so that layer i still owns block i. With 3 layers of 256 cells,
// removing layer 1 moves the 256 bytes at offset 512 down to 256 and leaves 512 bytes. Layer
// indices above the removed one drop by one, so any held index or block pointer is stale
// afterwards.
void RemoveLayer(DetailPatch& patch, uint32_t layer, uint32_t cells)
{
    uint32_t layers = patch.layers.Size();
    std::memmove(patch.layers.Data() + layer, patch.layers.Data() + layer + 1, layers - layer - 1);
    patch.layers.Resize(layers - 1);
    uint8_t* block = patch.densities.Data() + size_t(layer) * cells;
    std::memmove(block, block + cells, size_t(layers - layer - 1) * cells);
    patch.densities.Resize((layers - 1) * cells);
}

}  // namespace

int32_t DetailDatabase::OwnerId() const { return owner != nullptr ? owner->OwnerInstanceId() : 0; }

void DetailDatabase::SetResolution(int32_t count, int32_t resolution)
{
    patchCount = std::max(count, 0);
    // At least 1, because ForEachPatchCells divides by it.
    patchResolution = std::clamp(resolution, 1, MaxPatchResolution);
    // Clearing before the resize drops every stored density, even when the new sizes equal the
    // old. Nobody is notified here.
    patches.clear();
    patches.resize(size_t(patchCount) * size_t(patchCount));
}

void DetailDatabase::SetPrototypes(const DetailPrototype* records, uint32_t count)
{
    // records must not point into prototypes itself, since assign replaces the elements while
    // copying.
    prototypes.assign(records, records + count);
    Refresh();
    if (owner != nullptr)
        owner->NotifyUsers(TerrainChangeFlags::AllChanged);
}

bool DetailDatabase::ReportWithoutPatches() const
{
    // The rectangle methods call this before anything else: with no patches the last index would
    // be -1 and the clamps in ForEachPatchCells would have crossed bounds.
    if (patchCount > 0)
        return false;
    ReportAt("The terrain has no detail patches: set the detail resolution first", ReportMode::Error);
    return true;
}

// The sound form of the rectangle: the patch range is clamped into the grid, and each patch's
// local range into 0..R, so that a rectangle past the edge neither reads nor writes outside its
// inputs; a patch whose range is empty is skipped.
template <class Visit>
void DetailDatabase::ForEachPatchCells(int32_t x, int32_t y, int32_t width, int32_t height, Visit visit) const
{
    if (width <= 0 || height <= 0)
        return;
    const int64_t r = patchResolution;
    const int64_t last = patchCount - 1;
    const int64_t xEnd = int64_t(x) + width, yEnd = int64_t(y) + height;
    // The end is exclusive, so a rectangle ending on a patch border also names the next patch; its
    // range comes out empty and is skipped below. Division rounds a small negative start towards
    // patch 0, and the clamp handles the rest.
    const int64_t px0 = ClampWide(x / r, 0, last), px1 = ClampWide(xEnd / r, 0, last);
    const int64_t pz0 = ClampWide(y / r, 0, last), pz1 = ClampWide(yEnd / r, 0, last);
    for (int64_t pz = pz0; pz <= pz1; ++pz) {
        const int64_t r0 = ClampWide(y - pz * r, 0, r), r1 = ClampWide(yEnd - pz * r, 0, r);
        if (r0 >= r1)
            continue;
        for (int64_t px = px0; px <= px1; ++px) {
            // Example with 16 cells a patch, x = 10 and width = 10: patch 0 gets columns 10 to 16
            // and patch 1 gets columns 0 to 4, ends exclusive.
            const int64_t c0 = ClampWide(x - px * r, 0, r), c1 = ClampWide(xEnd - px * r, 0, r);
            if (c0 >= c1)
                continue;
            visit(int32_t(px), int32_t(pz), int32_t(c0), int32_t(c1), int32_t(r0), int32_t(r1));
        }
    }
}

int32_t DetailDatabase::GetUsedPrototypes(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* out) const
{
    if (ReportWithoutPatches())
        return 0;
    // Works by patch, not by cell: a prototype counts as soon as a touched patch has a layer for
    // it, even if its density inside the rectangle is zero. Flags indexed by prototype remove
    // duplicates and give the result in ascending order.
    std::vector<uint8_t> used(prototypes.size(), 0);
    ForEachPatchCells(x, y, width, height, [&](int32_t px, int32_t pz, int32_t, int32_t, int32_t, int32_t) {
        for (uint8_t layer : Patch(px, pz).layers)
            if (layer < used.size())
                used[layer] = 1;
    });
    int32_t count = 0;
    for (size_t i = 0; i < used.size(); ++i) {
        if (used[i] == 0)
            continue;
        // A null out only counts, so a caller can ask for the size first; otherwise out needs room
        // for up to one entry per prototype.
        if (out != nullptr)
            out[count] = int32_t(i);
        ++count;
    }
    return count;
}

void DetailDatabase::GetDensities(int32_t x, int32_t y, int32_t width, int32_t height, int32_t prototype,
                                  int32_t* out) const
{
    if (ReportWithoutPatches() || out == nullptr)
        return;
    const int32_t r = patchResolution;
    ForEachPatchCells(x, y, width, height, [&](int32_t px, int32_t pz, int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
        const DetailPatch& patch = Patch(px, pz);
        int32_t layer = FindLayer(patch, prototype);
        // Cells without a layer, like cells outside the grid, are not written, so the caller's
        // buffer has to hold zeros beforehand if they are to read as density 0.
        if (layer < 0)
            return;
        // The block's rows are r cells apart, while the caller's rows are width apart and start at
        // (x, y). With x = 10 and r = 16, column 2 of patch 1 is terrain column 18 and goes to
        // column 8 of out.
        const uint8_t* block = patch.densities.Data() + size_t(layer) * size_t(r) * size_t(r);
        for (int32_t row = r0; row < r1; ++row)
            for (int32_t c = c0; c < c1; ++c)
                out[(int64_t(pz) * r + row - y) * width + (int64_t(px) * r + c - x)] = block[row * r + c];
    });
}

void DetailDatabase::SetDensities(int32_t x, int32_t y, int32_t width, int32_t height, int32_t prototype,
                                  const int32_t* values)
{
    // Layers store their prototype as a byte: an index past 255 could not be stored.
    if (prototype < 0 || size_t(prototype) >= prototypes.size() || prototype > 255) {
        char message[128];
        std::snprintf(message, sizeof(message), "The detail prototype %d does not exist", int(prototype));
        ReportAt(message, ReportMode::Error);
        return;
    }
    if (ReportWithoutPatches() || values == nullptr)
        return;
    const int32_t r = patchResolution;
    const uint32_t cells = uint32_t(r * r);
    ForEachPatchCells(x, y, width, height, [&](int32_t px, int32_t pz, int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
        DetailPatch& patch = patches[size_t(pz) * size_t(patchCount) + size_t(px)];
        int32_t layer = FindLayer(patch, prototype);
        // The new block is zero-filled because the rectangle may cover only part of the patch.
        if (layer < 0) {
            layer = int32_t(patch.layers.Size());
            patch.layers.PushBack(uint8_t(prototype));
            patch.densities.ResizeZeroFilled(patch.densities.Size() + cells, Label68);
        }
        // Taken after the possible growth above, which can move the densities to new memory.
        uint8_t* block = patch.densities.Data() + size_t(layer) * cells;
        for (int32_t row = r0; row < r1; ++row) {
            for (int32_t c = c0; c < c1; ++c) {
                int32_t v = values[(int64_t(pz) * r + row - y) * width + (int64_t(px) * r + c - x)];
                uint8_t stored = uint8_t(std::clamp(v, 0, 255));
                // Only a real difference marks the patch, so writing back equal values leaves it
                // undirtied. Values are clamped first: 300 over a stored 255 is no change.
                if (block[row * r + c] != stored) {
                    block[row * r + c] = stored;
                    patch.dirty = 1;
                }
            }
        }
        // The whole block is tested, not just the rectangle, since cells outside it may still hold
        // density. This also removes a layer added above for a write of nothing but zeros.
        if (std::all_of(block, block + cells, [](uint8_t b) { return b == 0; }))
            RemoveLayer(patch, uint32_t(layer), cells);
    });
    if (owner != nullptr)
        owner->NotifyUsers(TerrainChangeFlags::DetailsChanged);
    // The dirty marks last only through the notification, so users have to look at IsPatchDirty
    // while they are being notified.
    ClearDirtyFlags();
}

int32_t DetailDatabase::ClearDirtyFlags()
{
    for (DetailPatch& patch : patches)
        patch.dirty = 0;
    // Returns the number of patches in the grid, not how many were dirty.
    return int32_t(patches.size());
}

bool DetailDatabase::IsPatchEmpty(int32_t px, int32_t pz) const
{
    // Outside the grid a patch counts as empty and, in IsPatchDirty, as not dirty, so callers may
    // probe neighbours without checking bounds.
    if (px < 0 || pz < 0 || px >= patchCount || pz >= patchCount)
        return true;
    return Patch(px, pz).Empty();
}

bool DetailDatabase::IsPatchDirty(int32_t px, int32_t pz) const
{
    if (px < 0 || pz < 0 || px >= patchCount || pz >= patchCount)
        return false;
    return Patch(px, pz).dirty != 0;
}

void DetailDatabase::UnsupportedCall() const
{
    ReportAt("This detail operation is not supported at run time", ReportMode::Error);
}

// Stored sizes are not trusted: a grid that disagrees with its count or resolution is
// emptied, and so is each patch whose densities disagree with its layers.
void DetailDatabase::ValidateAfterLoad()
{
    const char* name = owner != nullptr ? owner->OwnerName() : "";
    char message[256];
    // The sign is tested first because a negative count squared could otherwise look like a valid
    // grid size.
    bool gridFits = patchCount >= 0 && uint64_t(patchCount) * uint64_t(patchCount) == patches.size();
    if (!gridFits || patchResolution < 1 || patchResolution > MaxPatchResolution) {
        std::snprintf(message, sizeof(message),
                      "Terrain data '%s': its detail grid of %d patches of %d cells holds %llu patches; the details "
                      "are removed",
                      name, int(patchCount), int(patchResolution), static_cast<unsigned long long>(patches.size()));
        ReportAt(message, ReportMode::Error, OwnerId());
        patches.clear();
        patchCount = 0;
        // The resolution is brought into range even though the grid is now empty, because the cell
        // counts below and later rectangle calls use it.
        patchResolution = std::clamp(patchResolution, 1, MaxPatchResolution);
    }
    const uint64_t cells = uint64_t(patchResolution) * uint64_t(patchResolution);
    for (DetailPatch& patch : patches) {
        // The product is formed in 64 bits so that it cannot wrap round to a matching size.
        if (uint64_t(patch.densities.Size()) == uint64_t(patch.layers.Size()) * cells)
            continue;
        std::snprintf(message, sizeof(message),
                      "Terrain data '%s': a detail patch holds %u density bytes for %u layers; the patch is emptied",
                      name, patch.densities.Size(), patch.layers.Size());
        ReportAt(message, ReportMode::Error, OwnerId());
        patch.layers.ClearAndFree();
        patch.densities.ClearAndFree();
    }
    // Has to come last: RemoveLayer moves whole blocks and relies on the sizes checked above.
    RemoveInvalidLayers();
}

void DetailDatabase::RemoveInvalidLayers()
{
    const uint32_t cells = uint32_t(patchResolution * patchResolution);
    std::vector<int32_t> removed;
    for (DetailPatch& patch : patches) {
        // layer advances only when the entry is kept, because a removal slides the next layer into
        // the same position. With 3 prototypes, layers 0, 5, 7 lose 5 and then 7, both at position
        // 1.
        for (uint32_t layer = 0; layer < patch.layers.Size();) {
            if (patch.layers[layer] < prototypes.size()) {
                ++layer;
                continue;
            }
            removed.push_back(patch.layers[layer]);
            RemoveLayer(patch, layer, cells);
        }
    }
    // Sorting brings equal indices together for unique, so each missing prototype is reported once
    // however many patches named it.
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    for (int32_t index : removed) {
        char message[160];
        std::snprintf(message, sizeof(message), "A detail layer named the detail prototype %d, which does not exist; it was removed",
                      int(index));
        ReportAt(message, ReportMode::Error, OwnerId());
    }
}
