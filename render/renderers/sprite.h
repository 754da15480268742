#pragma once
// Sprite (persistent id 213, base NamedObject): a rectangle cut out of a texture with the 2D
// geometry that draws it, a quad or a tight mesh that follows the opaque pixels, in local units
// with texture coordinates (render data and geometry: sprite_geometry.h). Sprite renderers, the
// interface, animation and 2D physics read it. Tight meshes and physics outlines come from
// sprite_outline_mesh.h.
//
// Stored form: the NamedObject fields; rect, offset, border, pixelsToUnits, pivot, extrude,
// isPolygon (a boolean byte), align; the render data: texture, alphaTexture, vertices (each a
// position; version 1 elements read by name also carry a texture coordinate), indices (16-bit),
// align, textureRect, textureRectOffset, atlasRectOffset, settingsRaw, uvTransform; align. A read
// unshares the geometry before it writes it; one whose indices name a vertex beyond the read
// ones keeps no geometry and reports it. Texture coordinates are recomputed lazily after a read.
// Main thread.

#include <cstdint>

#include "core/base/list_node.h"

#include "math/aabb.h"
#include "math/rect.h"
#include "math/vector2.h"
#include "math/vector4.h"
#include "objects/named_object.h"
#include "render/renderers/sprite_geometry.h"

class Texture2D;

// One stored vertex: its position (texture coordinates are derived), or, stored at version 1
// and read by name, its texture coordinate too.
struct StoredSpriteVertex {
    SpriteVertex& vertex;
    static constexpr const char* TypeName = "SpriteVertex";
    static constexpr int32_t Version = 2;
    static constexpr uint32_t MinimumStreamSize = 12;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("pos", vertex.position);
        if (visitor.StoredVersionAtMost(1))
            visitor.Record("uv", vertex.uv);
    }
};

struct StoredSpriteIndex {
    uint16_t& value;
    static constexpr const char* TypeName = "SpriteIndex";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 2;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt16("index", value);
    }
};

struct StoredSpriteRenderData {
    SpriteRenderData& data;
    static constexpr const char* TypeName = "SpriteRenderData";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 72;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        SpriteGeometry& geometry = *data.GetGeometry();
        visitor.Ref("texture", "PPtr<Texture2D>", data.texture);
        visitor.Ref("alphaTexture", "PPtr<Texture2D>", data.alphaTexture);
        visitor.Sequence("vertices", FieldList::ElementsAs<StoredSpriteVertex>(geometry.vertices), 0,
                         "the vertices of a sprite");
        visitor.Sequence("indices", FieldList::ElementsAs<StoredSpriteIndex>(geometry.indices), 0,
                         "the indices of a sprite");
        visitor.Align();
        visitor.Record("textureRect", data.textureRect);
        visitor.Record("textureRectOffset", data.textureRectOffset);
        visitor.Record("atlasRectOffset", data.atlasRectOffset);
        visitor.UInt32("settingsRaw", data.settings);
        visitor.Record("uvTransform", data.uvTransform);
    }
};

class SpriteRenderer;

// A renderer's link in the list of the renderers that draw a sprite.
struct SpriteUserNode : ListNode {
    SpriteRenderer* owner = nullptr;
};

class Sprite : public NamedObject {
public:
    static constexpr int32_t PersistentId = 213;
    static constexpr float DefaultPixelsPerUnit = 100.0f;
    // The most vertices a sprite's 16-bit indices can name.
    static constexpr uint32_t MaxVertexCount = 65535;
    // Rects smaller than this on either side get a quad even when a tight mesh is asked for.
    static constexpr float MinimumTightMeshSize = 32.0f;
    // The depths of the bounds' two corners.
    static constexpr float BoundsNearDepth = -0.1f;
    static constexpr float BoundsFarDepth = 0.1f;

    enum class MeshType : int32_t { Quad = 0, Tight = 1 };

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Sprite(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) { users.InitEmptyHead(); }
    // Tells every renderer that still draws it to forget it, then unlinks them.
    ~Sprite() override;
    // The pre-destroy step: the renderers forget the sprite.
    void WillDestroy() override;

    // Links a renderer's node at the head of the user list (out of any list first).
    void AddUser(SpriteUserNode& node) { ListNode::MoveToFront(users, node); }
    bool HasUsers() const { return !users.IsEmptyHead(); }

    // Fills the sprite and builds its geometry: a tight mesh when given outlines are used, or
    // when meshType is Tight, the rect is at least MinimumTightMeshSize on both sides and the
    // texture keeps readable pixels; a quad otherwise.
    void Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit,
                    uint32_t extrude, MeshType meshType, const Vector4f& border, float detail,
                    bool useGivenOutline, const DynamicArray<DynamicArray<Vector2f>*>* paths);
    // Replaces the geometry with pixel positions inside the rect and triangles of them. Refused,
    // with an error against the sprite and the geometry unchanged: 65,536 vertices or more, an
    // index count not a multiple of 3, an index not below the vertex count, a vertex outside
    // 0..rect size.
    bool OverrideGeometry(const Vector2f* vertices, uint32_t vertexCount, const uint16_t* indices,
                          uint32_t indexCount);

    SpriteRenderData& RenderDataRef() { return renderData; }
    const SpriteRenderData& RenderDataRef() const { return renderData; }
    bool IsTightMesh() const { return (renderData.settings & SpriteConstants::TightMeshBit) != 0; }
    void RefreshUVsIfDirty() { renderData.RefreshUVs(false, pivot, rect); }
    // Every live sprite's texture coordinates are marked for recomputing (textures changed).
    static void MarkAllUVsDirty();

    // (left, bottom, right, top) pixels between the rect and the texture rect.
    Vector4f GetMargins() const;
    // The texture rect (outer) and it less the border (inner) in texture coordinates; (0, 0, 1,
    // 1) without a texture.
    Vector4f GetOuterUV() const;
    Vector4f GetInnerUV() const;
    AABB ComputeBounds(float pivotX, float pivotY, bool flipX, bool flipY) const;

    const Rectf& GetRect() const { return rect; }
    const Vector2f& GetOffset() const { return offset; }
    const Vector2f& GetPivot() const { return pivot; }
    const Vector4f& GetBorder() const { return border; }
    float GetPixelsPerUnit() const { return pixelsPerUnit; }
    uint32_t GetExtrude() const { return extrude; }
    bool IsPolygonMesh() const { return polygonMesh != 0; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.Record("rect", rect);
        visitor.Record("offset", offset);
        visitor.Record("border", border);
        visitor.Float("pixelsToUnits", pixelsPerUnit);
        visitor.Record("pivot", pivot);
        visitor.UInt32("extrude", extrude);
        visitor.Bool("isPolygon", polygonMesh);
        visitor.Align();
        StoredSpriteRenderData stored{renderData};
        visitor.Record("renderData", stored);
        visitor.Align();
    }
    // A read never writes a geometry another sprite holds.
    void BeforeRead() { renderData.UnshareGeometry(); }
    void AfterFieldsRead();

private:
    void DropUsers();

    ListNode users;
    Rectf rect;
    Vector2f offset;
    Vector4f border;
    Vector2f pivot;
    SpriteRenderData renderData;
    float pixelsPerUnit = DefaultPixelsPerUnit;
    uint32_t extrude = 0;
    uint8_t polygonMesh = 0;
};
