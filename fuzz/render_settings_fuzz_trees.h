#pragma once
// The stored trees the render settings' fuzz target reads by name: the class's own, and copies
// of it that carry an older version (version 1 also with the sky colour under the single ambient
// colour's older name), so that every conversion of the read by name runs. Shared with the seeds'
// test.

#include <cstdint>

#include "render/render_settings.h"
#include "serialize/field_tree.h"

namespace RenderSettingsFuzzTrees {

inline constexpr int32_t OlderVersions[] = {1, 4, 5, 6};
inline constexpr int32_t OlderCount = int32_t(sizeof OlderVersions / sizeof OlderVersions[0]);
// Read contexts: 0 native, 1 swapped, 2 by name, 3 + i by name of OlderVersions[i].
inline constexpr int32_t ContextCount = 3 + OlderCount;

// The current tree with the root's version replaced, and for version 1 the sky colour renamed.
inline void MakeOlder(const FieldTree& current, int32_t version, FieldTree& out)
{
    out = current;
    FieldTreeIterator root = out.Root();
    if (root.IsEnd())
        return;
    root.Node().version = uint16_t(version);
    if (version > RenderSettings::LastSingleAmbientColorVersion)
        return;
    FieldTreeIterator sky = FieldTree::FindByPath(root, "ambientSkyColor");
    if (!sky.IsEnd())
        out.InternName(RenderSettings::OlderAmbientColorFieldName, sky.Node().fieldName);
}

}  // namespace RenderSettingsFuzzTrees
