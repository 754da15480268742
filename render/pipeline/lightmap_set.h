#pragma once
// LightmapSet: the frame's lightmap textures as the lighting data hands them to a render job:
// the lightmap mode, the directional mode, the baked {colour, directional} pairs, the realtime
// {colour, directional, third} triples and the two scene-wide lightmap vectors. The arrays are
// the lighting data's and are not owned; they must not change while a job draws with the set.
// Textures are device texture ids (0: none), so worker threads never touch texture objects.

#include <cstdint>

struct LightmapTexturePair {
    uint32_t color = 0;
    uint32_t directional = 0;
};

struct LightmapTextureTriple {
    uint32_t color = 0;
    uint32_t directional = 0;
    uint32_t third = 0;
};

// What an index at or past an array's count binds: nothing sets other contents.
inline constexpr LightmapTexturePair DefaultLightmapPair{};
inline constexpr LightmapTextureTriple DefaultLightmapTriple{};

struct LightmapSet {
    // Mode NoDirectionalMode turns the directional keyword bits off whatever directionalMode says.
    static constexpr int32_t NoDirectionalMode = 2;

    int32_t mode = 0;
    // 0 none; 1 and 2 the two directional encodings.
    int32_t directionalMode = 0;
    const LightmapTexturePair* bakedPairs = nullptr;
    uint32_t bakedCount = 0;
    const LightmapTextureTriple* realtimeTriples = nullptr;
    uint32_t realtimeCount = 0;
    float lightmapVectors[2][4] = {};

    const LightmapTexturePair& Baked(uint32_t index) const
    {
        return index < bakedCount ? bakedPairs[index] : DefaultLightmapPair;
    }
    const LightmapTextureTriple& Realtime(uint32_t index) const
    {
        return index < realtimeCount ? realtimeTriples[index] : DefaultLightmapTriple;
    }
};
