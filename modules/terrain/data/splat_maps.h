#pragma once
// SplatMaps: how the terrain surface is painted: the splat layers, the alphamap textures that
// weigh them (four layers to a texture) and the settings of the generated base maps. This is
// the stored part the asset reads, writes and checks; the alphamap and base-map textures are
// built with the terrain material.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "math/vector2.h"
#include "objects/object_ref.h"

struct SplatPrototype {
    static constexpr float DefaultTileSize = 15.0f;

    ObjectRef texture;
    ObjectRef normalMap;
    Vector2f tileSize{DefaultTileSize, DefaultTileSize};
    Vector2f tileOffset;
    float specularMetallic[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float smoothness = 0.0f;

    static constexpr const char* TypeName = "SplatPrototype";
    static constexpr uint32_t MinimumStreamSize = 12 + 12 + 8 + 8 + 16 + 4;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Ref("texture", "ObjectRef<Texture2D>", texture);
        visitor.Ref("normalMap", "ObjectRef<Texture2D>", normalMap);
        visitor.Record("tileSize", tileSize);
        visitor.Record("tileOffset", tileOffset);
        float* const values[4] = {&specularMetallic[0], &specularMetallic[1], &specularMetallic[2],
                                  &specularMetallic[3]};
        visitor.Floats("specularMetallic", "Vector4f", values, Vector4Names, FieldList::MathsValueMetaFlag);
        visitor.Float("smoothness", smoothness);
    }

private:
    static constexpr const char* Vector4Names[4] = {"x", "y", "z", "w"};
};

class SplatMaps {
public:
    // Alphamap textures needed for the layers: ceil(layers / 4).
    uint32_t AlphamapTexturesNeeded() const { return uint32_t((splatPrototypes.size() + 3) / 4); }
    // A vector of alphamap ids shorter than the layers need is extended with missing (0)
    // entries, so that no layer indexes past it.
    void ExtendAlphamapIds();
    void FreeArrays();

    std::vector<SplatPrototype, StlAllocator<SplatPrototype, Label68>> splatPrototypes;
    DynamicArray<ObjectRef> alphamapTextures{Label68};
    int32_t alphamapResolution = 512;
    int32_t baseMapResolution = 512;
    int32_t baseMapColorSpace = -1;
    uint8_t hasMetallic = 1;
    uint8_t hasSmoothness = 1;
    uint8_t baseMapsDirty = 1;

    static constexpr const char* TypeName = "SplatDatabase";
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("splats", splatPrototypes, 0, "the splat layers of terrain data");
        visitor.RefArray("alphaTextures", alphamapTextures, "the alphamap textures of terrain data");
        visitor.Int32("alphamapResolution", alphamapResolution);
        visitor.Int32("baseMapResolution", baseMapResolution);
        visitor.Int32("colorSpace", baseMapColorSpace);
        visitor.Bool("materialRequiresMetallic", hasMetallic);
        visitor.Bool("materialRequiresSmoothness", hasSmoothness);
        visitor.Align();
    }
};
