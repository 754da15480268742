#include "modules/terrain/bindings/terrain_bindings.h"

#include <initializer_list>

#include "modules/terrain/bindings/terrain_script_records.h"

uint32_t TerrainBindings::RegisterAll()
{
    // The tree instance's layout is compared with the core assembly's at every load.
    TerrainScriptRecords::TreeInstanceLayout().Enrol();
    uint32_t registered = 0;
    for (auto table : {HeightmapEntries(), PaintEntries(), TreeEntries(), TerrainEntries()})
        registered += RegisterNativeCallTable(table);
    return registered;
}
