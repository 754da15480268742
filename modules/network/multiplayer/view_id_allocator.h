#pragma once
// Hands out allocated view ids in batches. The server records the owner of every batch it
// gives out; a client keeps the batches it received. Runs on the main thread.

#include <cstdint>
#include <vector>

#include "modules/network/multiplayer/network_view_id.h"

class ViewIdAllocator {
public:
    struct FreeRange {
        int32_t first;
        int32_t count;
    };

    ViewIdAllocator() { Reset(50, 100, 0, -1); }

    void Reset(int32_t batchSize, int32_t minimumAhead, int32_t serverId, int32_t ownId);
    // Records a new batch for a player and answers its index (server).
    int32_t AddBatchOwner(int32_t playerId);
    // Makes a batch's numbers free for this peer; number 0 is never handed out (server).
    void AddOwnBatch(int32_t batch);
    // Keeps a batch the server sent and frees its numbers (client).
    void AddReceivedBatch(int32_t batch);
    // The next free allocated id, or the all-zero id when none is left.
    NetworkViewId Take();
    int32_t BatchesNeeded() const;
    // The player that owns an id; -1 for a batch the server never gave out.
    int32_t OwnerOf(const NetworkViewId& id) const;

    void AddRequestedBatches(int32_t count) { batchesRequested += count; }
    void BatchArrived() { --batchesRequested; }

    int32_t BatchSize() const { return batchSize; }
    int32_t MinimumAhead() const { return minimumAhead; }
    int32_t BatchesRequested() const { return batchesRequested; }
    int32_t OwnPlayerId() const { return ownPlayerId; }
    int32_t ServerPlayerId() const { return serverPlayerId; }
    const std::vector<FreeRange>& FreeRanges() const { return freeRanges; }
    const std::vector<int32_t>& OwnBatches() const { return ownBatches; }
    const std::vector<int32_t>& BatchOwners() const { return batchOwners; }

private:
    std::vector<int32_t> batchOwners;
    std::vector<int32_t> ownBatches;
    std::vector<FreeRange> freeRanges;
    int32_t batchSize = 50;
    int32_t minimumAhead = 100;
    int32_t batchesRequested = 0;
    int32_t ownPlayerId = -1;
    int32_t serverPlayerId = 0;
};
