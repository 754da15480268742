#include "modules/terrain/data/splat_maps.h"

void SplatMaps::ExtendAlphamapIds()
{
    while (alphamapTextures.Size() < AlphamapTexturesNeeded())
        alphamapTextures.PushBack(ObjectRef{});
}

void SplatMaps::FreeArrays()
{
    alphamapTextures.ClearAndFree();
    splatPrototypes.clear();
    splatPrototypes.shrink_to_fit();
}
