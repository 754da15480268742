/*
 * Divides the id numbers into batches of equal size, batch b starting at b times the size, so an
 * owner is found by dividing. Batches enter as free ranges through AddOwnBatch or
 * AddReceivedBatch, and Take uses the ranges up from the front. BatchesNeeded weighs what is free
 * or on its way against the minimum to keep ahead. Both sides must use the same batch size, or a
 * number falls in a different batch on each.
 */
#include "modules/network/multiplayer/view_id_allocator.h"

#include <algorithm>

void ViewIdAllocator::Reset(int32_t newBatchSize, int32_t newMinimumAhead, int32_t serverId, int32_t ownId)
{
    // A batch size below 1 would make every owner lookup divide by zero.
    batchSize = newBatchSize > 0 ? newBatchSize : 1;
    minimumAhead = newMinimumAhead;
    serverPlayerId = serverId;
    ownPlayerId = ownId;
    batchOwners.clear();
    ownBatches.clear();
    freeRanges.clear();
    batchesRequested = 0;
}

int32_t ViewIdAllocator::AddBatchOwner(int32_t playerId)
{
    batchOwners.push_back(playerId);
    return static_cast<int32_t>(batchOwners.size() - 1);
}

void ViewIdAllocator::AddOwnBatch(int32_t batch)
{
    const int64_t first = int64_t{batch} * batchSize;
    // With a size of 50, batch 0 gives the numbers 1 to 49. With a size of 1 its range is empty,
    // and Take drops it.
    if (batch == 0)
        freeRanges.push_back(FreeRange{1, batchSize - 1});
    else if (batch > 0 && first <= INT32_MAX - batchSize)
        freeRanges.push_back(FreeRange{static_cast<int32_t>(first), batchSize});
}

void ViewIdAllocator::AddReceivedBatch(int32_t batch)
{
    // The batch number comes from the server: one whose numbers overflow is not kept.
    const int64_t first = int64_t{batch} * batchSize;
    if (batch < 0 || first > INT32_MAX - batchSize)
        return;
    ownBatches.push_back(batch);
    freeRanges.push_back(FreeRange{static_cast<int32_t>(first), batchSize});
}

NetworkViewId ViewIdAllocator::Take()
{
    while (!freeRanges.empty() && freeRanges.front().count <= 0)
        freeRanges.erase(freeRanges.begin());
    if (freeRanges.empty())
        return NetworkViewId{};
    FreeRange& range = freeRanges.front();
    NetworkViewId id{0, range.first, 0};
    ++range.first;
    if (--range.count == 0)
        freeRanges.erase(freeRanges.begin());
    return id;
}

int32_t ViewIdAllocator::BatchesNeeded() const
{
    // Batches already asked for count as available, so the same shortage is not requested twice.
    int64_t available = int64_t{batchesRequested} * batchSize;
    for (const FreeRange& range : freeRanges)
        available += range.count;
    if (available >= minimumAhead)
        return 0;
    // Rounds up to whole batches: with 100 to keep ahead, 30 free and a size of 50, 69 / 50 + 1
    // gives 2.
    return static_cast<int32_t>((minimumAhead - available - 1) / batchSize + 1);
}

int32_t ViewIdAllocator::OwnerOf(const NetworkViewId& id) const
{
    if (id.IsSceneId())
        return serverPlayerId;
    const int32_t batch = id.number / batchSize;
    if (ownBatches.empty())
        return batch >= 0 && static_cast<size_t>(batch) < batchOwners.size() ? batchOwners[batch] : -1;
    // A peer with received batches knows only its own, so it ascribes every other batch to the
    // server.
    return std::find(ownBatches.begin(), ownBatches.end(), batch) != ownBatches.end() ? ownPlayerId : serverPlayerId;
}
