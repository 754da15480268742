/*
 * Gathers source id and clone pairs, sorts them and answers by binary search; the functor uses
 * that search to turn a reference to a source into its clone's id.
 */
#include "serialize/clone_map.h"

#include <algorithm>

#include "core/memory/memory_label.h"
#include "objects/native_object.h"

namespace {

bool BySourceId(const CloneMapPair& a, const CloneMapPair& b) { return a.sourceId < b.sourceId; }

}  // namespace

CloneMap::CloneMap() : pairs(LabelTempThread) { pairs.Reserve(InitialPairs); }

bool CloneMap::Add(int32_t sourceId, NativeObject* clone) { return pairs.PushBack(CloneMapPair{sourceId, clone}); }

void CloneMap::Sort() { std::sort(pairs.begin(), pairs.end(), &BySourceId); }

NativeObject* CloneMap::Find(int32_t sourceId) const
{
    const CloneMapPair* found =
        std::lower_bound(pairs.begin(), pairs.end(), sourceId,
                         [](const CloneMapPair& pair, int32_t id) { return pair.sourceId < id; });
    // The search stops at the first id not below the wanted one: with ids 4 and 9, asking for 6
    // lands on 9, so equality must be checked.
    if (found == pairs.end() || found->sourceId != sourceId)
        return nullptr;
    return found->clone;
}

int32_t CloneMapRemapFunctor::Remap(int32_t instanceId, uint32_t)
{
    if (instanceId == 0)
        return 0;
    const NativeObject* clone = map.Find(instanceId);
    return clone != nullptr ? clone->GetInstanceId() : instanceId;
}
