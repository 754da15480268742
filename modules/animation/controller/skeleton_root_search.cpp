/*
 * Picks the transform below which a skeleton fits best. FindBestSkeletonRoot lists the hierarchy,
 * then scores candidates in that order by paths or by names. Path scoring descends skeleton and
 * transforms together and passes an unfinished CRC down, so each level hashes only its own name.
 */
#include "modules/animation/controller/skeleton_root_search.h"

#include <cstring>

#include "core/hash/crc32.h"
#include "modules/animation/runtime/skeleton_pose.h"
#include "objects/transform/transform.h"

namespace {

constexpr char PathSeparator = '/';

}  // namespace

namespace SkeletonRootSearch {

uint32_t ContinuePathHash(uint32_t running, const char* name)
{
    // "Hips" followed by "Spine" therefore hashes as "Hips/Spine", with no leading separator.
    if (running != Crc32::Start)
        running = Crc32::Update(running, &PathSeparator, 1);
    return Crc32::Update(running, name, std::strlen(name));
}

void CollectDescendants(Transform& root, DynamicArray<Transform*>& out)
{
    out.PushBack(&root);
    for (uint32_t child = 0; child < root.GetChildCount(); ++child)
        CollectDescendants(*root.GetChild(child), out);
}

Transform* FindChildByPathHash(const Transform& parent, uint32_t parentRunning, uint32_t wanted, uint32_t start,
                               uint32_t& childRunning)
{
    const uint32_t count = parent.GetChildCount();
    for (uint32_t k = 0; k < count; ++k) {
        // The modulo wraps a start at or past the end: with 3 children and start 2 the order is 2,
        // 0, 1. Without children the loop never runs, so there is no division by zero.
        Transform* child = parent.GetChild((k + start) % count);
        const uint32_t running = ContinuePathHash(parentRunning, child->GetName());
        if (Crc32::Finish(running) == wanted) {
            // The caller gets the unfinished value, since a finished hash could not be extended
            // directly by the next name.
            childRunning = running;
            return child;
        }
    }
    return nullptr;
}

uint32_t CountPathMatches(const Transform& transform, const Skeleton& skeleton, uint32_t node, uint32_t running)
{
    uint32_t sum = 0;
    uint32_t slot = 0;
    // The scan starts at node itself, which relies on children being stored after their parent.
    for (uint32_t i = node; i < skeleton.NodeCount(); ++i) {
        if (skeleton.nodes[i].parentIndex != int32_t(node))
            continue;
        uint32_t childRunning = 0;
        const Transform* child = FindChildByPathHash(transform, running, skeleton.NodeId(i), slot, childRunning);
        if (child == nullptr)
            continue;
        sum += 1 + CountPathMatches(*child, skeleton, i, childRunning);
        // Moves on only after a match, so children in the same order as the skeleton's are each
        // found at the first probe.
        ++slot;
    }
    return sum;
}

uint32_t CountNameMatches(const Transform& transform, const uint32_t* nameHashes, uint32_t hashCount)
{
    uint32_t sum = 0;
    for (uint32_t child = 0; child < transform.GetChildCount(); ++child) {
        const uint32_t hash = Crc32OfCString(transform.GetChild(child)->GetName());
        for (uint32_t i = 0; i < hashCount; ++i)
            if (nameHashes[i] == hash)
                ++sum;
    }
    return sum;
}

Transform* FindBestSkeletonRoot(const Skeleton& skeleton, const uint32_t* nameHashes, uint32_t hashCount,
                                Transform& root, bool usePaths)
{
    DynamicArray<Transform*> candidates(LabelTempThread);
    candidates.Reserve(2 * skeleton.NodeCount());
    CollectDescendants(root, candidates);
    Transform* best = nullptr;
    uint32_t bestScore = 0;
    for (uint32_t i = 0; i < candidates.Size(); ++i) {
        const Transform& candidate = *candidates[i];
        const uint32_t score = usePaths ? (skeleton.NodeCount() != 0
                                               ? CountPathMatches(candidate, skeleton, 0, Crc32::Start)
                                               : 0)
                                        : CountNameMatches(candidate, nameHashes, hashCount);
        // Strictly greater, so a tie keeps the earlier candidate, a parent before its descendants.
        if (best == nullptr || score > bestScore) {
            best = candidates[i];
            bestScore = score;
        }
        // Nothing left can score more than one per remaining transform.
        if (bestScore >= candidates.Size() - 1 - i)
            break;
    }
    return bestScore != 0 ? best : nullptr;
}

}  // namespace SkeletonRootSearch
