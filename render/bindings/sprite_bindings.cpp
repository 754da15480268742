// Engine.Core.Sprite: sprites made from a texture's region, their rectangles, pivot, border,
// geometry and textures, and the override of a tight sprite's geometry.

#include <cstdint>

#include "core/log/report.h"
#include "core/memory/memory_label.h"
#include "core/text/format_string.h"
#include "graphics/bindings/graphics_script_classes.h"
#include "graphics/texture/texture2d.h"
#include "math/aabb.h"
#include "math/rect.h"
#include "math/vector2.h"
#include "math/vector4.h"
#include "objects/load_mode.h"
#include "render/bindings/render_bindings.h"
#include "render/renderers/sprite.h"
#include "render/renderers/sprite_geometry.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_core.h"

namespace {

using Binding::ThisOrThrow;

// Sprites made by scripts trace no outline of their own, so the detail does not count.
constexpr float ScriptSpriteDetail = 0.0f;
// Bit 0 of the render data's settings: packed into an atlas.
constexpr uint32_t PackedBit = 1u;
// The common table's word of the runtime's unsigned 16-bit class.
constexpr int32_t UInt16ClassWord = 8;

// VertexVectors hands the result straight to the array's creation with no test of its own.
ScriptClassPtr Vector2Class()
{
    return GraphicsScript::ClassOrRaise(GraphicsScriptClassCache::Get().vector2Class,
                                        GraphicsScriptClassCache::Vector2ClassName);
}

ScriptClassPtr UInt16Class()
{
    ScriptCore* core = ScriptCore::Get();
    // The class is found by its position in the runtime's common table, so UInt16ClassWord must
    // stay in step with the layout of that table.
    ScriptClassPtr klass = core != nullptr ? core->CommonClasses().ClassWord(UInt16ClassWord) : nullptr;
    if (klass == nullptr)
        ScriptException::ThrowD("The runtime's unsigned 16-bit class is not known");
    return klass;
}

// Turns a failed allocation into an exception, so the callers fill the array without testing it.
ScriptArrayPtr NewArrayOrRaise(ScriptClassPtr klass, uint32_t elementSize, uint32_t count)
{
    ScriptArrayPtr array = ScriptArray::New(klass, int32_t(elementSize), count);
    if (array == nullptr)
        ScriptException::ThrowD("No array of %u elements could be made", count);
    return array;
}

// Checks the texture, the rectangle and the scale before it makes anything, so a bad argument
// leaves no half-built sprite behind. Only then is the object produced, reset, initialized and
// wrapped.
ScriptObjectPtr Create(ScriptObjectPtr texture, const Rectf* rect, const Vector2f* pivot, float pixelsPerUnit,
                       uint32_t extrude, int32_t meshType, const Vector4f* border)
{
    Texture2D* native = Binding::ObjectOrNull<Texture2D>(texture);
    // A missing texture gives a null sprite, not an exception, and the other arguments are then
    // not looked at.
    if (native == nullptr)
        return nullptr;
    const float width = float(native->GetDataWidth());
    const float height = float(native->GetDataHeight());
    // Compares the far edges with the texture's size. On a 64 x 64 texture, x 32 with width 32
    // reaches 64 and passes; width 33 reaches 65 and raises.
    if (rect->x + rect->width > width || rect->y + rect->height > height)
        ScriptException::ThrowC("The sprite's rectangle (%g, %g, %g, %g) does not fit the texture of %g x %g",
                                rect->x, rect->y, rect->width, rect->height, width, height);
    // Written as a negated comparison so that NaN raises too: NaN > 0 is false, whereas a test for
    // <= 0 would let it through.
    if (!(pixelsPerUnit > 0.0f))
        ScriptException::ThrowC("A sprite's pixels per unit must be greater than 0, not %g", pixelsPerUnit);
    auto* sprite = static_cast<Sprite*>(ProduceObject(&Sprite::typeRecord, 0, Label50, CreateMode::Normal));
    if (sprite == nullptr)
        ScriptException::ThrowD("The sprite could not be made");
    // OnLoaded runs twice: first on the sprite just reset, then again once Initialize has given it
    // its texture, rectangle and border.
    sprite->Reset();
    sprite->OnLoaded(LoadMode::MadeByCode);
    // The mesh type is a plain cast of the script's number, so the script side's values have to
    // match those of Sprite::MeshType.
    sprite->Initialize(native, *rect, *pivot, pixelsPerUnit, extrude, Sprite::MeshType(meshType), *border,
                       ScriptSpriteDetail, false, nullptr);
    sprite->OnLoaded(LoadMode::MadeByCode);
    return Binding::WrapperOf(sprite);
}

void GetBounds(ScriptObjectPtr self, AABB* out) { *out = ThisOrThrow<Sprite>(self).ComputeBounds(0.0f, 0.0f, false, false); }
void GetRect(ScriptObjectPtr self, Rectf* out) { *out = ThisOrThrow<Sprite>(self).GetRect(); }
float GetPixelsPerUnit(ScriptObjectPtr self) { return ThisOrThrow<Sprite>(self).GetPixelsPerUnit(); }
// Tests the one bit and ignores the other settings: 5 (binary 101) counts as packed, 4 (binary
// 100) does not.
bool IsPacked(ScriptObjectPtr self) { return (ThisOrThrow<Sprite>(self).RenderDataRef().settings & PackedBit) != 0; }

void GetPivot(ScriptObjectPtr self, Vector2f* out)
{
    // The sprite holds its pivot as a fraction of the rectangle, while the script reads it in the
    // rectangle's units. A 64 x 32 rectangle with pivot (0.5, 0.25) gives (32, 8).
    const Sprite& sprite = ThisOrThrow<Sprite>(self);
    *out = Vector2f(sprite.GetRect().width * sprite.GetPivot().x, sprite.GetRect().height * sprite.GetPivot().y);
}

void GetBorder(ScriptObjectPtr self, Vector4f* out) { *out = ThisOrThrow<Sprite>(self).GetBorder(); }

void GetBorderSize(ScriptObjectPtr self, Vector2f* out)
{
    // Adds the opposite sides: x and z make the width, y and w the height. A border of (4, 2, 6,
    // 3) gives (10, 5).
    const Vector4f& border = ThisOrThrow<Sprite>(self).GetBorder();
    *out = Vector2f(border.x + border.z, border.y + border.w);
}

void GetOuterUV(ScriptObjectPtr self, Vector4f* out) { *out = ThisOrThrow<Sprite>(self).GetOuterUV(); }
void GetInnerUV(ScriptObjectPtr self, Vector4f* out) { *out = ThisOrThrow<Sprite>(self).GetInnerUV(); }
void GetPadding(ScriptObjectPtr self, Vector4f* out) { *out = ThisOrThrow<Sprite>(self).GetMargins(); }

// May be null. Those who call it treat that as geometry with no elements.
const SpriteGeometry* GeometryOf(const Sprite& sprite) { return sprite.RenderDataRef().PeekGeometry(); }

// Two floats of each vertex: its position or its texture coordinate.
template <bool TextureCoordinates>
ScriptArrayPtr VertexVectors(const Sprite& sprite)
{
    const SpriteGeometry* geometry = GeometryOf(sprite);
    // With no geometry the count is 0, so the script gets an empty array and the loop, the only
    // other place that follows the pointer, does not run.
    const uint32_t count = geometry != nullptr ? geometry->vertices.Size() : 0;
    ScriptArrayPtr array = NewArrayOrRaise(Vector2Class(), sizeof(Vector2f), count);
    for (uint32_t index = 0; index < count; ++index) {
        const SpriteVertex& vertex = geometry->vertices[index];
        // The template argument picks the source at compile time. A position loses its z, as the
        // script's element has only two floats.
        const Vector2f value = TextureCoordinates ? vertex.uv : Vector2f(vertex.position.x, vertex.position.y);
        // Goes element by element because positions and texture coordinates lie side by side in
        // each vertex; a block copy would mix them.
        ScriptArray::CopyValues(array, index, &value, 1);
    }
    return array;
}

ScriptArrayPtr GetVertices(ScriptObjectPtr self) { return VertexVectors<false>(ThisOrThrow<Sprite>(self)); }

ScriptArrayPtr GetUV(ScriptObjectPtr self)
{
    Sprite& sprite = ThisOrThrow<Sprite>(self);
    // Must come before the vertices are read: VertexVectors copies the coordinates as they stand
    // and refreshes nothing itself. The call is also why the sprite is held by a non-const
    // reference.
    sprite.RefreshUVsIfDirty();
    return VertexVectors<true>(sprite);
}

ScriptArrayPtr GetTriangles(ScriptObjectPtr self)
{
    const SpriteGeometry* geometry = GeometryOf(ThisOrThrow<Sprite>(self));
    const uint32_t count = geometry != nullptr ? geometry->indices.Size() : 0;
    // The element size has to equal that of the stored indices, as they are copied below as one
    // block. A quad of two triangles has 6 indices, which take 12 bytes.
    ScriptArrayPtr array = NewArrayOrRaise(UInt16Class(), sizeof(uint16_t), count);
    // Also guards the pointer, since a sprite without geometry has a count of 0.
    if (count != 0)
        ScriptArray::CopyValues(array, 0, geometry->indices.Data(), count);
    return array;
}

// Replaces the mesh of a tight sprite with the script's points and indices. A sprite of the other
// kind gets an error report and false, not an exception; otherwise the answer is the sprite's own.
bool OverrideGeometry(ScriptObjectPtr self, ScriptArrayPtr vertices, ScriptArrayPtr triangles)
{
    Sprite& sprite = ThisOrThrow<Sprite>(self);
    if (!sprite.IsTightMesh()) {
        ReportAt(FormatString("The geometry of sprite '%s' cannot be overridden: its mesh is the full rectangle",
                              sprite.GetName())
                     .c_str(),
                 ReportMode::Error, sprite.GetInstanceId());
        return false;
    }
    const uint32_t vertexCount = ScriptArray::Length(vertices);
    const uint32_t indexCount = ScriptArray::Length(triangles);
    // Element 0 is asked for only when it exists; an empty array goes on as null with a count of
    // 0. The points are read in place from script memory, so Vector2f must have the same layout as
    // the script's element.
    const auto* points =
        vertexCount != 0 ? reinterpret_cast<const Vector2f*>(ScriptArray::ElementAddress(vertices, 0, sizeof(Vector2f)))
                         : nullptr;
    // Follows the same rule as the points. Elements are taken as 16 bits wide, so no index can
    // exceed 65535.
    const auto* indices = indexCount != 0 ? reinterpret_cast<const uint16_t*>(
                                                ScriptArray::ElementAddress(triangles, 0, sizeof(uint16_t)))
                                          : nullptr;
    return sprite.OverrideGeometry(points, vertexCount, indices, indexCount);
}

ScriptObjectPtr GetTexture(ScriptObjectPtr self)
{
    // The render data holds a reference, which is resolved at each call, so the wrapper is for the
    // texture as it is now.
    return Binding::WrapperOf(ThisOrThrow<Sprite>(self).RenderDataRef().texture.Dereference());
}
ScriptObjectPtr GetSecondTexture(ScriptObjectPtr self)
{
    return Binding::WrapperOf(ThisOrThrow<Sprite>(self).RenderDataRef().alphaTexture.Dereference());
}

// Joins the class prefix and the function's name into the script's name for the call, so the two
// have to be spelled alike.
#define SPRITE_CALL(function) BindNativeCall<&function>("Engine.Core.Sprite::" #function)

// New entries go before the end mark, which closes the table.
const NativeCallBinding Calls[] = {
    SPRITE_CALL(Create),
    SPRITE_CALL(GetBounds),
    SPRITE_CALL(GetRect),
    SPRITE_CALL(GetPixelsPerUnit),
    SPRITE_CALL(IsPacked),
    SPRITE_CALL(GetPivot),
    SPRITE_CALL(GetBorder),
    SPRITE_CALL(GetBorderSize),
    SPRITE_CALL(GetOuterUV),
    SPRITE_CALL(GetInnerUV),
    SPRITE_CALL(GetPadding),
    SPRITE_CALL(GetVertices),
    SPRITE_CALL(GetUV),
    SPRITE_CALL(GetTriangles),
    SPRITE_CALL(OverrideGeometry),
    SPRITE_CALL(GetTexture),
    SPRITE_CALL(GetSecondTexture),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> RenderBindings::SpriteEntries() { return Calls; }
