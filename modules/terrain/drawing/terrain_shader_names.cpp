/*
 * Maps a material kind to one of three constant name sets, returned by reference.
 */
#include "modules/terrain/drawing/terrain_shader_names.h"

const TerrainShaderNames& TerrainShaderNames::ForKind(int32_t kind)
{
    switch (kind) {
    case 0:
        return TerrainShaderSets::Lit;
    case 2:
        return TerrainShaderSets::Specular;
    default:
        return TerrainShaderSets::Diffuse;
    }
}
