#include "modules/visibility/portal_traversal.h"

#include <cmath>
#include <cstring>
#include <new>

namespace Visibility {

PortalTraversal* PortalTraversal::Construct(QueryScope& scope, const QueryView& view, float distanceScale,
                                            int32_t poolCapacity, int32_t walkerCapacity)
{
    if (poolCapacity < 2 || poolCapacity > int32_t{CellMapState::EntryMask} + 1)
        return nullptr;
    void* memory = scope.arena.Alloc(sizeof(PortalTraversal));
    if (memory == nullptr)
        return nullptr;
    PortalTraversal* traversal = new (memory) PortalTraversal();
    traversal->entries = static_cast<ViewEntry*>(scope.arena.Alloc(sizeof(ViewEntry) * size_t(poolCapacity)));
    if (traversal->entries == nullptr || !TileWalker::Init(traversal->walker, scope, walkerCapacity)) {
        scope.arena.Release(memory);
        return nullptr;
    }
    traversal->scope = &scope;
    traversal->view = &view;
    traversal->poolCapacity = poolCapacity;
    traversal->distanceScale = distanceScale;
    for (int32_t i = 0; i < poolCapacity; ++i)
        new (&traversal->entries[i]) ViewEntry();
    traversal->ResetPool();
    traversal->ClearCellMap();

    const int32_t* rect = view.splitRect;
    traversal->splitBlocks[0] = static_cast<uint8_t>(rect[0] >> 3);
    traversal->splitBlocks[1] = static_cast<uint8_t>(rect[1] >> 2);
    traversal->splitBlocks[2] = static_cast<uint8_t>((rect[2] + 7) >> 3);
    traversal->splitBlocks[3] = static_cast<uint8_t>((rect[3] + 3) >> 2);
    for (uint32_t& mask : traversal->fullCoverage)
        mask = 0xFFFFFFFFu;

    const float* direction = view.planes[0];
    int32_t dominant = 0;
    for (int32_t axis = 0; axis < 3; ++axis) {
        traversal->viewSigns[axis] = direction[axis] >= 0.0f ? 1 : 0;
        if (std::fabs(direction[axis]) > std::fabs(direction[dominant]))
            dominant = axis;
    }
    traversal->dominantFace = 2 * dominant + traversal->viewSigns[dominant];
    PrepareFaceRasterData(view, traversal->faces);
    return traversal;
}

void PortalTraversal::Release(QueryScope& scope, PortalTraversal* traversal)
{
    if (traversal != nullptr)
        scope.arena.Release(traversal);
}

void PortalTraversal::ResetPool()
{
    for (int32_t i = 1; i < poolCapacity; ++i) {
        entries[i].next = static_cast<uint16_t>(i + 1 < poolCapacity ? i + 1 : 0);
        entries[i].previous = 0;
        entries[i].coverage = CoverageRect();
    }
    entries[0] = ViewEntry();
    freeHead = poolCapacity > 1 ? 1 : 0;
    reclaimHead = 0;
    readyCount = 0;
}

void PortalTraversal::SetWalkerOrigin()
{
    const bool orthographic = view->orthographic != 0;
    walker.originHasPosition = orthographic ? 0 : 1;
    for (int axis = 0; axis < 3; ++axis) {
        walker.originPosition[axis] = orthographic ? 0.0f : view->cameraPosition[axis];
        walker.directionSigns[axis] = orthographic ? viewSigns[axis] : 0;
    }
}

void PortalTraversal::ClearCellMap() { std::memset(cellMap, 0, sizeof(cellMap)); }

uint16_t PortalTraversal::AllocEntry(uint32_t cell)
{
    const uint16_t entry = freeHead;
    if (entry == 0)
        return 0;
    freeHead = entries[entry].next;
    entries[entry].next = 0;
    entries[entry].previous = 0;
    entries[entry].cell = static_cast<uint16_t>(cell);
    entries[entry].coverage = CoverageRect();
    return entry;
}

void PortalTraversal::AddStartEntry(uint16_t compactNode, uint32_t cell)
{
    if (cell >= MaxTileCells || cellMap[cell] >= CellMapState::EntryValueLimit)
        return;
    const uint16_t entry = AllocEntry(cell);
    if (entry == 0)
        return;
    ViewEntry& started = entries[entry];
    started.coverage.x0 = splitBlocks[0];
    started.coverage.y0 = splitBlocks[1];
    started.coverage.x1 = splitBlocks[2];
    started.coverage.y1 = splitBlocks[3];
    started.coverage.masks = fullCoverage;
    uint16_t& state = walker.compact[compactNode];
    started.next = state & CompactNode::ChainMask;
    state = static_cast<uint16_t>((state & ~CompactNode::ChainMask) | entry);
    cellMap[cell] = static_cast<uint16_t>(entry | CellMapState::Ready);
}

}  // namespace Visibility
