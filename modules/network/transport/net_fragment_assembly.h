#pragma once
// NetFragmentAssembly: joins the fragments of one fragmented message on a channel, caller
// thread. Fragment message ids are 8-bit serial numbers (1..255, 0 skipped on wrap): an older
// id is stale and dropped, a newer one abandons the unfinished message for the new one. The
// assembly holds each fragment's event record until the message is complete and copied out.
// A fragment whose triple cannot belong to any message (count 0 or above 128, index not
// below the count, or a count that differs from the message's) is dropped: the triple is the
// peer's bytes.

#include <cstdint>

#include "modules/network/transport/net_pool.h"

enum class NetFragmentResult : uint8_t {
    Stored,    // kept; the message is not complete yet
    Complete,  // kept, and every fragment of the message is here
    Dropped,   // handed to release: stale, duplicate or malformed
};

class NetFragmentAssembly {
public:
    static constexpr uint32_t MaxFragments = 128;

    // Takes the fragment; release runs for every record the assembly lets go of.
    template <class Release>
    NetFragmentResult Add(NetMessage* fragment, Release&& release);

    bool IsComplete() const { return count != 0 && received == count; }
    // Bytes of the complete message.
    uint32_t Length() const;
    // The complete message into bytes (Length() of them), fragments in index order.
    void CopyTo(uint8_t* bytes) const;
    // Lets every stored fragment go and starts empty, keeping the current id so that its late
    // fragments stay stale.
    template <class Release>
    void Clear(Release&& release);
    // As Clear, and forgets the current id: a new connection numbers its messages from 1.
    template <class Release>
    void Restart(Release&& release)
    {
        Clear(release);
        currentId = 0;
    }

    uint8_t CurrentId() const { return currentId; }
    uint8_t Received() const { return received; }

private:
    // a is newer than b as 8-bit serial numbers.
    static bool Newer(uint8_t a, uint8_t b) { return static_cast<uint8_t>(a - b) - 1u < 127u; }

    NetMessage* fragments[MaxFragments] = {};
    uint8_t currentId = 0;
    uint8_t count = 0;
    uint8_t received = 0;
};

template <class Release>
NetFragmentResult NetFragmentAssembly::Add(NetMessage* fragment, Release&& release)
{
    const uint8_t id = fragment->fragmentId;
    const uint8_t fragmentCount = fragment->fragmentCount;
    const uint8_t index = fragment->fragmentIndex;
    if (fragmentCount == 0 || fragmentCount > MaxFragments || index >= fragmentCount) {
        release(fragment);
        return NetFragmentResult::Dropped;
    }
    if (Newer(id, currentId)) {
        Clear(release);
        currentId = id;
        count = fragmentCount;
    } else if (id != currentId || count == 0 || fragmentCount != count || fragments[index] != nullptr) {
        // Stale, a finished message's straggler, a count that disagrees, or a duplicate.
        release(fragment);
        return NetFragmentResult::Dropped;
    }
    fragments[index] = fragment;
    ++received;
    return received == count ? NetFragmentResult::Complete : NetFragmentResult::Stored;
}

template <class Release>
void NetFragmentAssembly::Clear(Release&& release)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (fragments[i] != nullptr) {
            release(fragments[i]);
            fragments[i] = nullptr;
        }
    }
    count = 0;
    received = 0;
}
