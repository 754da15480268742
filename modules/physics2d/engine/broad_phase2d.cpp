/*
 * Turns proxy movement into a queue of ids and box overlaps into a list of candidate pairs. A
 * proxy is queued when it is added and when its box leaves the stored fat box; FindPairs then
 * queries the tree for each queued id, CollectPair gathers the hits, and the queue is emptied.
 * Both buffers grow on demand and keep their contents when memory runs out.
 */
#include "modules/physics2d/engine/broad_phase2d.h"

#include <cstring>

namespace {

// Doubles a buffer, copying the used part; false (buffer unchanged) without memory.
template <class T>
bool GrowBuffer(T*& buffer, int32_t& capacity, int32_t used)
{
    const int32_t newCapacity = capacity > 0 ? capacity * 2 : BroadPhase2D::InitialBufferCapacity;
    auto* grown = static_cast<T*>(Physics2DAlloc(sizeof(T) * static_cast<size_t>(newCapacity)));
    if (grown == nullptr)
        return false;
    if (used > 0)
        std::memcpy(static_cast<void*>(grown), buffer, sizeof(T) * static_cast<size_t>(used));
    Physics2DFree(buffer);
    buffer = grown;
    capacity = newCapacity;
    return true;
}

}  // namespace

BroadPhase2D::BroadPhase2D()
{
    GrowBuffer(moveBuffer, moveCapacity, 0);
    GrowBuffer(pairBuffer, pairCapacity, 0);
}

BroadPhase2D::~BroadPhase2D()
{
    Physics2DFree(moveBuffer);
    Physics2DFree(pairBuffer);
}

int32_t BroadPhase2D::AddProxy(const AABB2D& box, void* userData)
{
    const int32_t id = tree.InsertProxy(box, userData);
    if (id == BoxTree2D::NullNode)
        return id;
    ++proxyCount;
    MarkMoved(id);
    return id;
}

void BroadPhase2D::RemoveProxy(int32_t id)
{
    // An id can be queued more than once, so the scan runs to the end. An entry left behind would
    // make FindPairs query with a released node's box.
    for (int32_t i = 0; i < moveCount; ++i) {
        if (moveBuffer[i] == id)
            moveBuffer[i] = BoxTree2D::NullNode;
    }
    --proxyCount;
    tree.RemoveProxy(id);
}

void BroadPhase2D::MoveProxy(int32_t id, const AABB2D& box, const Vector2f& displacement)
{
    if (tree.MoveProxy(id, box, displacement))
        MarkMoved(id);
}

void BroadPhase2D::MarkMoved(int32_t id)
{
    // Without room the proxy's new pairs are found when it moves again.
    if (moveCount == moveCapacity && !GrowBuffer(moveBuffer, moveCapacity, moveCount))
        return;
    moveBuffer[moveCount++] = id;
}

bool BroadPhase2D::CollectPair(int32_t proxyId)
{
    // The query uses the proxy's own fat box, so it also finds itself.
    if (proxyId == queryProxyId)
        return true;
    if (pairCount == pairCapacity && !GrowBuffer(pairBuffer, pairCapacity, pairCount))
        return false;
    // Smaller id first: 3 and 7 give (3, 7) from either side, so sorting puts duplicates together
    // for FindPairs to skip.
    pairBuffer[pairCount].proxyIdA = proxyId < queryProxyId ? proxyId : queryProxyId;
    pairBuffer[pairCount].proxyIdB = proxyId < queryProxyId ? queryProxyId : proxyId;
    ++pairCount;
    return true;
}
