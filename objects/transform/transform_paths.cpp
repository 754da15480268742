// Name and path lookup of Transform. A transform's name is its entity's.

#include <cstring>

#include "objects/entity.h"
#include "objects/entity_activation.h"
#include "objects/transform/transform.h"

namespace {

// The nesting of FindByPath calls: raised on entry, lowered on every return.
int32_t pathNesting = 0;

// Tied to scope, so none of FindByPath's early returns can miss the decrement. Copying is deleted
// because a copy would lower the count twice.
struct NestingGuard {
    NestingGuard() { ++pathNesting; }
    ~NestingGuard() { --pathNesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// Whether name equals the segment [segment, segment + length) exactly.
bool NameMatches(const char* name, const char* segment, size_t length)
{
    // Lengths are compared first so that memcmp cannot read past a shorter name.
    return std::strlen(name) == length && std::memcmp(name, segment, length) == 0;
}

// Gives 3 for "arm/hand", and the whole length when no slash follows.
size_t SegmentLength(const char* path)
{
    const char* slash = std::strchr(path, '/');
    return slash != nullptr ? size_t(slash - path) : std::strlen(path);
}

}  // namespace

int32_t Transform::GetPathNesting() { return pathNesting; }

// Depth first, starting with the transform itself; inactive entities match too.
Transform* Transform::FindDescendantByName(Transform* transform, const char* name)
{
    if (std::strcmp(transform->GetName(), name) == 0)
        return transform;
    for (uint32_t i = 0; i < transform->children.Size(); ++i) {
        if (Transform* found = FindDescendantByName(transform->children[i], name))
            return found;
    }
    return nullptr;
}

// Resolves one segment per call: for "arm/hand" the length is 3 and the child gets path + 4,
// "hand". Siblings of the same name are tried in order until one completes the path.
Transform* Transform::FindByPath(Transform* transform, const char* path, bool activeOnly)
{
    const NestingGuard guard;
    // The guard has already counted this call, so exactly MaxPathNesting nested calls are allowed.
    if (pathNesting > MaxPathNesting)
        return nullptr;
    if (path[0] == '\0')
        return transform;
    if (path[0] == '/')
        return FindRootByPath(path);
    // Only a whole ".." segment climbs; a name such as "..x" falls through to the child search.
    if (path[0] == '.' && path[1] == '.') {
        if (path[2] == '/')
            return transform->parent != nullptr ? FindByPath(transform->parent, path + 3, activeOnly) : nullptr;
        if (path[2] == '\0')
            return transform->parent;
    }
    const size_t length = SegmentLength(path);
    for (uint32_t i = 0; i < transform->children.Size(); ++i) {
        Transform* child = transform->children[i];
        Entity* entity = child->GetEntity();
        if (activeOnly && (entity == nullptr || !entity->IsActive()))
            continue;
        if (!NameMatches(child->GetName(), path, length))
            continue;
        if (path[length] == '\0')
            return child;
        // Passing false limits activeOnly to the first level of children, so deeper segments also
        // match inactive entities.
        if (Transform* found = FindByPath(child, path + length + 1, false))
            return found;
    }
    return nullptr;
}

// A leading slash admits only parentless transforms; without it, any listed entity can start the
// path. Tagged entities are tried before untagged ones, and a failed match moves on to the next.
Transform* Transform::FindRootByPath(const char* path)
{
    const bool rootsOnly = path[0] == '/';
    if (rootsOnly)
        ++path;
    if (path[0] == '\0')
        return nullptr;
    ActiveEntityLists* lists = GetActiveEntityLists();
    if (lists == nullptr)
        return nullptr;
    const size_t length = SegmentLength(path);
    for (ListNode* head : {&lists->tagged, &lists->untagged}) {
        for (ListNode* link = head->Next(); link != head; link = link->Next()) {
            // The cast relies on the list node being at the very start of ActiveEntityLink.
            Entity* entity = reinterpret_cast<ActiveEntityLink*>(link)->entity;
            if (!NameMatches(entity->GetName(), path, length))
                continue;
            Transform* transform = static_cast<Transform*>(entity->QueryComponentByTypeRange(Transform::typeRecord));
            if (transform == nullptr || (rootsOnly && transform->parent != nullptr))
                continue;
            if (path[length] == '\0')
                return transform;
            if (Transform* found = FindByPath(transform, path + length + 1, true))
                return found;
        }
    }
    return nullptr;
}

// The stopAt transform is left out: for root/arm/hand, stopping at root gives "arm/hand". If
// stopAt is null or not on the chain, the path runs from the root.
CoreString Transform::BuildPath(const Transform* transform, const Transform* stopAt)
{
    // Collect upwards, then join downwards.
    DynamicArray<const Transform*> chain(Label68);
    for (const Transform* step = transform; step != nullptr && step != stopAt; step = step->parent)
        chain.PushBack(step);
    CoreString text;
    for (uint32_t i = chain.Size(); i > 0; --i)
        AppendPathComponent(text, chain[i - 1]->GetName());
    return text;
}

void Transform::AppendPathComponent(CoreString& text, const char* name)
{
    // The slash goes only between names, so a path never gains a leading one here.
    if (!text.empty())
        text += '/';
    text += name;
}
