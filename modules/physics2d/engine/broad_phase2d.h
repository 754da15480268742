#pragma once
// BroadPhase2D: the pairs of part children whose fat boxes overlap. Proxies live in a
// BoxTree2D; the proxies that moved since the last pair search wait in the move buffer (−1
// marks a removed entry) and the search collects candidate pairs in the pair buffer. Both
// buffers come from Physics2DAlloc, start at 16 entries and double when full. Lives inside the
// world's collision manager; single-threaded.

#include <algorithm>
#include <cstdint>

#include "modules/physics2d/engine/box_tree2d.h"

struct ProxyPair2D {
    int32_t proxyIdA;  // always ≤ proxyIdB
    int32_t proxyIdB;
};

class BroadPhase2D {
public:
    static constexpr int32_t InitialBufferCapacity = 16;

    BroadPhase2D();
    ~BroadPhase2D();
    BroadPhase2D(const BroadPhase2D&) = delete;
    BroadPhase2D& operator=(const BroadPhase2D&) = delete;

    // −1 when no tree node could be had.
    int32_t AddProxy(const AABB2D& box, void* userData);
    void RemoveProxy(int32_t id);
    void MoveProxy(int32_t id, const AABB2D& box, const Vector2f& displacement);
    // Queues the proxy for the next pair search.
    void MarkMoved(int32_t id);

    // The pair search: receiver(userDataA, userDataB) once for every distinct pair of
    // overlapping fat boxes of which at least one proxy was marked moved.
    template <class Receiver>
    void FindPairs(Receiver&& receiver);

    bool FatBoxesOverlap(int32_t idA, int32_t idB) const { return Overlaps(tree.FatBox(idA), tree.FatBox(idB)); }
    const AABB2D& FatBox(int32_t id) const { return tree.FatBox(id); }
    void* UserData(int32_t id) const { return tree.UserData(id); }
    int32_t ProxyCount() const { return proxyCount; }
    int32_t MoveCount() const { return moveCount; }
    const int32_t* MoveBuffer() const { return moveBuffer; }
    const BoxTree2D& Tree() const { return tree; }

private:
    // The query callback of the pair search; always goes on.
    bool CollectPair(int32_t proxyId);

    BoxTree2D tree;
    int32_t proxyCount = 0;
    int32_t* moveBuffer = nullptr;
    int32_t moveCapacity = 0;
    int32_t moveCount = 0;
    ProxyPair2D* pairBuffer = nullptr;
    int32_t pairCapacity = 0;
    int32_t pairCount = 0;
    int32_t queryProxyId = -1;
};

template <class Receiver>
void BroadPhase2D::FindPairs(Receiver&& receiver)
{
    pairCount = 0;
    for (int32_t i = 0; i < moveCount; ++i) {
        queryProxyId = moveBuffer[i];
        if (queryProxyId == BoxTree2D::NullNode)
            continue;
        tree.Query([this](int32_t id) { return CollectPair(id); }, tree.FatBox(queryProxyId));
    }
    moveCount = 0;

    std::sort(pairBuffer, pairBuffer + pairCount, [](const ProxyPair2D& a, const ProxyPair2D& b) {
        return a.proxyIdA < b.proxyIdA || (a.proxyIdA == b.proxyIdA && a.proxyIdB < b.proxyIdB);
    });
    int32_t i = 0;
    while (i < pairCount) {
        const ProxyPair2D pair = pairBuffer[i];
        receiver(tree.UserData(pair.proxyIdA), tree.UserData(pair.proxyIdB));
        ++i;
        while (i < pairCount && pairBuffer[i].proxyIdA == pair.proxyIdA && pairBuffer[i].proxyIdB == pair.proxyIdB)
            ++i;
    }
}
