/*
 * Lets a transfer visitor walk the stored fields of a live Heightmap, which it holds by reference
 * and does not own. Fields passes the map's own members, so the map must outlive the record;
 * UpgradeByName only flags work for ValidateAfterLoad.
 */
#pragma once
// The heightmap's stored node (version 2): its three arrays, sizes, thickness and scale.

#include "core/transfer/field_list.h"
#include "modules/terrain/data/heightmap.h"
#include "modules/terrain/data/stored_views.h"

struct HeightmapRecord {
    Heightmap& map;

    static constexpr const char* TypeName = "Heightmap";
    static constexpr int32_t Version = 2;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("heights", FieldList::ElementsAs<Int16Element>(map.Samples()), 0,
                         "the height samples of terrain data");
        // Samples take two bytes each, so 33 x 33 of them end at 2178 bytes, off a four-byte
        // boundary, before the floats.
        visitor.Align();
        visitor.Sequence("precomputedError", FieldList::ElementsAs<FloatElement>(map.PatchErrors()), 0,
                         "the patch errors of terrain data");
        visitor.Sequence("minMaxPatchHeights", FieldList::ElementsAs<FloatElement>(map.PatchBoundsArray()), 0,
                         "the patch bounds of terrain data");
        // Visited after the arrays, so array lengths can't be checked against these sizes until
        // later.
        visitor.Int32("width", map.StoredWidth());
        visitor.Int32("height", map.StoredHeight());
        visitor.Float("thickness", map.StoredThickness());
        visitor.Int32("levels", map.StoredLevels());
        visitor.Record("scale", map.StoredScale());
    }
    // Version 1 stored patches of another form: they are recomputed after the load.
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(1))
            map.RequestPatchRecompute();
    }
};
