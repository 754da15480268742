#pragma once
// The stored trees the particle system's fuzz target reads by name: the class's own, and
// copies of it whose component node or one module node carries an older version, so that the
// conversions of the main, emission, initial, shape, sub-emitter and collision settings run.
// Shared with the seeds' test.

#include <cstdint>

#include "modules/particles/modules/collision_module.h"
#include "serialize/field_tree.h"

namespace ParticleSystemFuzzTrees {

struct OlderTree {
    const char* node;  // "" for the component node itself
    int32_t version;
    // A field of the node that the older version stored under another name (null for none).
    const char* field = nullptr;
    const char* olderName = nullptr;
};

inline constexpr OlderTree Older[] = {{"", 1},
                                      {"", 3},
                                      {"", 4},
                                      {"EmissionModule", 1},
                                      {"EmissionModule", 2},
                                      {"InitialModule", 1},
                                      {"InitialModule", 2},
                                      // The bool before alignToDirection's place: the old
                                      // randomDirection, which the shape's read converts.
                                      {"ParticleShape", 2, "alignToDirection", "randomDirection"},
                                      // Six single references by name, none stored here.
                                      {"ParticleSubEmitters", 1},
                                      // The float before maxKillSpeed read as the plain
                                      // bounce of the curves' time, and the radius scale
                                      // of world collision before its bound.
                                      {"ParticleCollision", 1, "minKillSpeed", ParticleCollision::LegacyBounceName},
                                      {"ParticleCollision", 2}};
inline constexpr int32_t OlderCount = int32_t(sizeof Older / sizeof Older[0]);
// Read contexts: 0 native, 1 swapped, 2 by name, 3 + i by name of Older[i].
inline constexpr int32_t ContextCount = 3 + OlderCount;

// The current tree with one node's version replaced.
inline void MakeOlder(const FieldTree& current, const OlderTree& older, FieldTree& out)
{
    out = current;
    FieldTreeIterator node = older.node[0] == '\0' ? out.Root() : FieldTree::FindByPath(out.Root(), older.node);
    if (node.IsEnd())
        return;
    node.Node().version = uint16_t(older.version);
    if (older.field == nullptr)
        return;
    FieldTreeIterator field = FieldTree::FindByPath(node, older.field);
    if (!field.IsEnd())
        out.InternName(older.olderName, field.Node().fieldName);
}

}  // namespace ParticleSystemFuzzTrees
