/*
 * Draws a textured rectangle at once on the calling thread's device, as a plain quad or, with
 * borders, as a grid of nine cells. The public draw calls all end in DrawTextureFull, which first
 * writes the vertices into a dynamic chunk, then makes sure the material holds the texture and its
 * scale, and finally binds the wanted passes and draws the same chunk for each. A default
 * material, remembered by instance id, stands in when the caller gives none. The property id and
 * the vertex declaration are cached per thread, so repeated draws skip those look-ups.
 */
#include "render/screen/immediate_texture_drawing.h"

#include <cmath>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/pixel_rect.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/shaders/shader_name_lookup.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_property_registry_generation.h"
#include "graphics/texture/texture.h"
#include "graphics/vertex_format.h"
#include "objects/object_ref.h"

namespace {

constexpr const char* MainTextureName = "_MainTex";

// The id of the main texture's name, kept for one start of the property registry: the ids start
// again when the shader system does, and a kept id may then name another property.
ShaderPropertyId MainTextureProperty()
{
    thread_local uint32_t keptGeneration = 0;
    thread_local ShaderPropertyId kept = NoShaderPropertyId;
    const uint32_t generation = ShaderPropertyRegistryGeneration();
    // Generation 0 is never taken as a match, so the name is looked up on each call while it
    // lasts.
    if (generation == 0 || generation != keptGeneration) {
        kept = ShaderPropertyNameToID(MainTextureName);
        // Read again after the look-up, so that if the look-up itself changes the generation, the
        // new one is stored beside the id.
        keptGeneration = ShaderPropertyRegistryGeneration();
    }
    return kept;
}

// The declaration of the immediate format for the last channel mask drawn on the thread's device.
// The device owns its declarations for its lifetime and every device has its own serial number,
// so the serial and the mask name the declaration; the format's own look-up hashes the key and
// searches its sorted list under a lock on every call.
VertexDeclaration* ImmediateDeclaration(const GraphicsDevice& device, uint32_t channelMask)
{
    // The valid flag is needed because a null declaration is a legitimate cached answer, and
    // because the zeroed serial and mask could otherwise match a real request.
    struct Kept {
        bool valid = false;
        uint32_t deviceSerial = 0;
        uint32_t channelMask = 0;
        VertexDeclaration* declaration = nullptr;  // null too on a device that makes none
    };
    thread_local Kept kept;
    if (!kept.valid || kept.deviceSerial != device.GetSerialNumber() || kept.channelMask != channelMask)
        kept = Kept{true, device.GetSerialNumber(), channelMask,
                    ImmediateTextureVertexFormat().GetDeclaration(channelMask)};
    return kept.declaration;
}

// Two triangles per cell of the 4 x 4 grid (vertex 4 x row + column), each turning the same way.
constexpr uint16_t NineSliceIndices[NineSliceIndexCount] = {
    0, 1, 4,  4,  1, 5,  1, 2, 5,  5,  2, 6,  2,  3,  6,  6,  3,  7,
    4, 5, 8,  8,  5, 9,  5, 6, 9,  9,  6, 10, 6,  7,  10, 10, 7,  11,
    8, 9, 12, 12, 9, 13, 9, 10, 13, 13, 10, 14, 10, 11, 14, 14, 11, 15,
};
// The quad's vertices: (near x, far y), (far x, far y), (near x, near y), (far x, near y).
constexpr uint16_t QuadIndices[QuadIndexCount] = {0, 1, 2, 2, 1, 3};

// The offsets must match ImmediateTextureVertex: three position floats fill bytes 0 to 11, the
// four colour bytes 12 to 15, and the two texture coordinates start at 16. The empty entries are
// channels this format does not have.
const ChannelInfo ImmediateChannels[VertexChannel::Count] = {
    {0, 0, VertexChannelFormat::Float32, 3}, {}, {0, 12, VertexChannelFormat::UNorm8, 4},
    {0, 16, VertexChannelFormat::Float32, 2}, {}, {}, {}, {},
};

// The default material and its shader by instance id: a material destroyed meanwhile (the
// object teardown) reads as none and is made again.
int32_t defaultMaterialId = 0;
int32_t defaultShaderId = 0;

struct SnappedRect {
    float x0, x1, y0, y1;
};

// Snaps both edges instead of the origin and the size, so rectangles that share an edge value meet
// on the same pixel. The far edge is summed in double, which avoids a float rounding before the
// snap.
SnappedRect Snap(const Rectf& rect)
{
    return SnappedRect{float(SnapEdgeToPixel(rect.x)), float(SnapEdgeToPixel(double(rect.x) + double(rect.width))),
                       float(SnapEdgeToPixel(rect.y)), float(SnapEdgeToPixel(double(rect.y) + double(rect.height)))};
}

ImmediateTextureVertex Vertex(float x, float y, float u, float v, ColorRGBA32 color)
{
    return ImmediateTextureVertex{x, y, 0.0f, color, u, v};
}

// Vertex 4 * row + column is the numbering NineSliceIndices relies on: row 2, column 1 is vertex
// 9. Whether rows run up or down is the caller's choice through rowY and rowV; the two builders
// order them differently.
void WriteGrid(ImmediateTextureVertex* vertices, const float (&columnX)[4], const float (&columnU)[4],
               const float (&rowY)[4], const float (&rowV)[4], ColorRGBA32 color)
{
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 4; ++column)
            vertices[4 * row + column] = Vertex(columnX[column], rowY[row], columnU[column], rowV[row], color);
}

void WriteIndices(void* out, const uint16_t* indices, uint32_t count)
{
    auto* target = static_cast<uint16_t*>(out);
    for (uint32_t i = 0; i < count; ++i)
        target[i] = indices[i];
}

// Multiplies in double and rounds to float once, at the end.
float Product(double a, double b) { return static_cast<float>(a * b); }

}  // namespace

VertexFormat& ImmediateTextureVertexFormat()
{
    // Constructed on the first call and returned by reference afterwards; the language lets one
    // thread construct it while others wait.
    static VertexFormat format(ImmediateChannels, false);
    return format;
}

int32_t SnapEdgeToPixel(double edge)
{
    // A cast to integer drops the fraction. That rounds non-negative values down but would move
    // negative ones up, -2.5 to -2, so the correction is subtracted from those first.
    const float snapped = static_cast<float>(edge + PixelSnappingOffset);
    if (snapped >= 0.0f)
        return static_cast<int32_t>(snapped);
    return static_cast<int32_t>(double(snapped) - PixelFloorCorrection);
}

ColorRGBA32 DeviceVertexColor(ColorRGBA32 color)
{
    // The geometry builders store the colour they are given unchanged, so this conversion has to
    // happen before them, and once: a second swap would undo the first.
    if (GetGraphicsCaps().needsSwappedVertexColors != 0)
        std::swap(color.r, color.b);
    return color;
}

// Source is in fractions of the image, the borders are in pixels of the snapped rectangle. When no
// chunk can be begun the result is false and triangleCount keeps its old value.
bool BuildTextureRectGeometry(DynamicGeometryBuffer& buffer, const Texture& texture, const Rectf& rect,
                              const Rectf& source, const TextureBorders& borders, float texelScale,
                              ColorRGBA32 color, uint32_t& triangleCount, ChunkHandle& chunk)
{
    const float tx = texture.GetTexelWidth();
    const float ty = texture.GetTexelHeight();
    // Texture distance covered by one border pixel. With a texel width of 1/100 and a left border
    // of 10, scale 1 samples 0.1 of the texture and scale 2 samples 0.2, while the border stays 10
    // pixels wide on the target.
    const float tsx = Product(tx, texelScale);
    const float tsy = Product(ty, texelScale);
    // The part of the coordinate range the image fills. A data width of 100 with a texel width of
    // 1/128 gives 0.78125, so a source from 0 to 1 stops at the image's edge instead of running
    // into the rest of the storage.
    const float ux = float(texture.GetDataWidth()) * tx;
    const float uy = float(texture.GetDataHeight()) * ty;
    const SnappedRect r = Snap(rect);
    const float ul = source.x * ux;
    const float ur = (source.x + source.width) * ux;
    const float vb = source.y * uy;
    const float vt = (source.y + source.height) * uy;

    // Without borders the grid's inner lines would coincide with its outer ones, so four vertices
    // do the same work as sixteen.
    if (borders.AllZero()) {
        if (!buffer.BeginChunk(sizeof(ImmediateTextureVertex), QuadVertexCount, QuadIndexCount,
                               GeometryTopology::Triangles, chunk))
            return false;
        auto* vertices = static_cast<ImmediateTextureVertex*>(chunk.vertices);
        // The low v goes with the far y edge: v runs against y here, and the rows of the bordered
        // case below follow the same order.
        vertices[0] = Vertex(r.x0, r.y1, ul, vb, color);
        vertices[1] = Vertex(r.x1, r.y1, ur, vb, color);
        vertices[2] = Vertex(r.x0, r.y0, ul, vt, color);
        vertices[3] = Vertex(r.x1, r.y0, ur, vt, color);
        WriteIndices(chunk.indices, QuadIndices, QuadIndexCount);
        buffer.EndChunk(chunk, QuadVertexCount, QuadIndexCount);
        triangleCount = 2;
        return true;
    }
    if (!buffer.BeginChunk(sizeof(ImmediateTextureVertex), NineSliceVertexCount, NineSliceIndexCount,
                           GeometryTopology::Triangles, chunk))
        return false;
    // Border columns keep their pixel size and the middle one takes up the rest: x from 0 to 100
    // with borders 10 and 20 gives columns at 0, 10, 80 and 100.
    const float columnX[4] = {r.x0, r.x0 + float(borders.left), r.x1 - float(borders.right), r.x1};
    const float columnU[4] = {ul, ul + float(borders.left) * tsx, ur - float(borders.right) * tsx, ur};
    const float rowY[4] = {r.y1, r.y1 - float(borders.bottom), r.y0 + float(borders.top), r.y0};
    const float rowV[4] = {vb, vb + float(borders.bottom) * tsy, vt - float(borders.top) * tsy, vt};
    WriteGrid(static_cast<ImmediateTextureVertex*>(chunk.vertices), columnX, columnU, rowY, rowV, color);
    WriteIndices(chunk.indices, NineSliceIndices, NineSliceIndexCount);
    buffer.EndChunk(chunk, NineSliceVertexCount, NineSliceIndexCount);
    // Nine cells of two triangles each.
    triangleCount = 18;
    return true;
}

// Differs from BuildTextureRectGeometry in two ways: textureRect is already in texture coordinates
// and is used without scaling, and v grows with y, as row 0 pairs the near y edge with the low v.
// The colour is written as given.
bool BuildNineSliceGeometry(DynamicGeometryBuffer& buffer, const Rectf& textureRect, const Texture& texture,
                            const Rectf& rect, const TextureBorders& borders, ColorRGBA32 color, ChunkHandle& chunk)
{
    // Turns border pixels into texture coordinates by the image's data size, with no texel scale
    // applied.
    const float iw = static_cast<float>(double(ImmediateTextureUnit) / double(texture.GetDataWidth()));
    const float ih = static_cast<float>(double(ImmediateTextureUnit) / double(texture.GetDataHeight()));
    const SnappedRect r = Snap(rect);
    if (!buffer.BeginChunk(sizeof(ImmediateTextureVertex), NineSliceVertexCount, NineSliceIndexCount,
                           GeometryTopology::Triangles, chunk))
        return false;
    const float ul = textureRect.x;
    const float vb = textureRect.y;
    const float du = textureRect.width;
    const float dv = textureRect.height;
    const float columnX[4] = {r.x0, r.x0 + float(borders.left), r.x1 - float(borders.right), r.x1};
    const float columnU[4] = {ul, ul + float(borders.left) * iw, ul + du - float(borders.right) * iw, ul + du};
    const float rowY[4] = {r.y0, r.y0 + float(borders.bottom), r.y1 - float(borders.top), r.y1};
    const float rowV[4] = {vb, vb + float(borders.bottom) * ih, vb + dv - float(borders.top) * ih, vb + dv};
    WriteGrid(static_cast<ImmediateTextureVertex*>(chunk.vertices), columnX, columnU, rowY, rowV, color);
    WriteIndices(chunk.indices, NineSliceIndices, NineSliceIndexCount);
    buffer.EndChunk(chunk, NineSliceVertexCount, NineSliceIndexCount);
    return true;
}

Material* GetDefaultTextureMaterial()
{
    // The id is resolved on each call, so no pointer to a destroyed material is kept. If the
    // shader is not found, nothing is stored and the next call tries again.
    if (Material* existing = Material::FromInstanceId(defaultMaterialId))
        return existing;
    Shader* shader = FindShaderByName(DefaultTextureShaderName);
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateWithShader(shader, NativeObject::EngineMadeHideFlags);
    if (material == nullptr)
        return nullptr;
    defaultMaterialId = material->GetInstanceId();
    // Taken from the finished material, so the id names the shader it really uses, or 0 for none.
    defaultShaderId = NativeObject::InstanceIdOrZero(material->GetShader());
    return material;
}

Shader* GetDefaultTextureShader()
{
    // Asking for the material first is what fills in defaultShaderId; without it the id could
    // still be 0 or belong to an earlier material.
    if (GetDefaultTextureMaterial() == nullptr)
        return nullptr;
    NativeObject* object = ObjectRef::Dereference(defaultShaderId);
    // An instance id can name any kind of object, hence the type check before the cast.
    return object != nullptr && object->IsDerivedFrom(Shader::typeRecord) ? static_cast<Shader*>(object) : nullptr;
}

// Forgets the ids but destroys nothing here; the next request makes a new material.
void ReleaseDefaultTextureMaterial()
{
    defaultMaterialId = 0;
    defaultShaderId = 0;
}

Vector2f MainTextureScale(const Texture& texture, int32_t powerOfTwoWidth, int32_t powerOfTwoHeight)
{
    // A power of two shares no bit with the number below it: 256 & 255 is 0, while 100 & 99 is 96.
    // Both sizes must pass for the unscaled result.
    const bool powerOfTwo = (powerOfTwoWidth & (powerOfTwoWidth - 1)) == 0 && (powerOfTwoHeight & (powerOfTwoHeight - 1)) == 0;
    if (texture.GetDimension() != TextureDimension::Tex2D || powerOfTwo)
        return Vector2f(1.0f, 1.0f);
    // The mip limit counts only for textures that have mip levels. The mask keeps the shift within
    // the range defined for 32-bit integers.
    const int32_t shift = (texture.HasMipMap() ? Texture::GetGlobalMipLimit() : 0) & 31;
    // The image's size (data) against its storage's on the device (GL).
    const int32_t width = texture.GetDataWidth() >> shift;
    const int32_t height = texture.GetDataHeight() >> shift;
    // Example: image width 100, storage width 128 and a shift of 1 give 50 / 64 = 0.78125.
    const int32_t dataWidth = texture.GetGLWidth() >> shift;
    const int32_t dataHeight = texture.GetGLHeight() >> shift;
    // The shift can reduce a small size to 0; the fallback then avoids the division.
    const float sx = dataWidth >= 1 ? static_cast<float>(double(width) / double(dataWidth)) : ImmediateTextureUnit;
    const float sy = dataHeight >= 1 ? static_cast<float>(double(height) / double(dataHeight)) : ImmediateTextureUnit;
    return Vector2f(sx, sy);
}

void SetMainTextureAndScale(PropertySheet& sheet, const Texture& texture)
{
    sheet.SetTexture(MainTextureProperty(), &texture);
    // A sheet without the property gets no scale either, as there is no entry it would belong to.
    if (!sheet.HasProperty(MainTextureProperty()))
        return;
    const Vector2f scale = MainTextureScale(texture, texture.GetDataWidth(), texture.GetDataHeight());
    const float scaleOffset[4] = {scale.x, scale.y, 0.0f, 0.0f};
    sheet.SetTextureScaleOffset(MainTextureProperty(), scaleOffset);
}

namespace {

// True when setting the texture as the material's main texture, at the scale and no offset, would
// change nothing. Setting them again would clear the material's cached pass bindings, which the
// next draw then builds anew: draws of one texture in a row keep theirs. block is the material's
// prepared block, whose shader is the one its values are set against.
bool HoldsMainTexture(const Material& material, const MaterialSharedData& block, ShaderPropertyId id,
                      const Texture& texture, const Vector2f& scale)
{
    const PropertySheet& sheet = block.sheet;
    if (block.shader != nullptr && block.shader->GetRuntime() == nullptr) {
        // A shader without a runtime has no sheet to reach: the texture goes to the saved entry only.
        if (sheet.HasProperty(id))
            return false;
        const auto& saved = material.GetSavedProperties().textures;
        const auto entry = saved.find(id);
        // With no saved entry there is nothing that setting the texture would change, so this
        // counts as held, just like an entry with the same instance id.
        return entry == saved.end() || entry->second.texture.instanceId == texture.GetInstanceId();
    }
    // With a runtime, the prepared sheet decides, and textures are compared by texture id. A
    // missing entry gives false, which sends the caller down the path that sets the texture.
    const int32_t position = sheet.Find(PropertyKind::Texture, id);
    if (position < 0 || sheet.GetTextureAt(position).textureId != texture.GetTextureId())
        return false;
    // The position of the scale and offset vector, counted from the sheet's first vector. A
    // negative one means none is stored, so the matching texture is enough.
    const int32_t scaleOffset = sheet.GetTextureAt(position).auxiliary[0];
    if (scaleOffset < 0)
        return true;
    float stored[4];
    sheet.GetVectorAt(sheet.KindBegin(PropertyKind::Vector) + scaleOffset, stored);
    // Exact float comparison is intended: the same texture sizes yield the same scale bit for bit,
    // and a false mismatch would merely set the values again.
    return stored[0] == scale.x && stored[1] == scale.y && stored[2] == 0.0f && stored[3] == 0.0f;
}

}  // namespace

namespace Graphics {

void DrawTexture(const Rectf& rect, Texture* texture, ColorRGBA32 color, Material* material, int32_t pass)
{
    DrawTextureFull(rect, texture, Rectf(0.0f, 0.0f, ImmediateTextureUnit, ImmediateTextureUnit), TextureBorders{},
                    ImmediateTextureUnit, color, material, pass);
}

void DrawTextureWithBorders(const Rectf& rect, Texture* texture, const TextureBorders& borders, ColorRGBA32 color,
                            Material* material, int32_t pass)
{
    DrawTextureFull(rect, texture, Rectf(0.0f, 0.0f, ImmediateTextureUnit, ImmediateTextureUnit), borders,
                    ImmediateTextureUnit, color, material, pass);
}

void DrawTextureWithSourceRect(const Rectf& rect, Texture* texture, const Rectf& source,
                               const TextureBorders& borders, ColorRGBA32 color, Material* material, int32_t pass)
{
    DrawTextureFull(rect, texture, source, borders, ImmediateTextureUnit, color, material, pass);
}

void DrawTextureFull(const Rectf& rect, Texture* texture, const Rectf& source, const TextureBorders& borders,
                     float texelScale, ColorRGBA32 color, Material* material, int32_t pass)
{
    if (texture == nullptr) {
        ReportAt("Graphics.DrawTexture: the texture is null, nothing is drawn", ReportMode::Error);
        return;
    }
    GraphicsDevice* device = GetThreadGraphicsDevice();
    DynamicGeometryBuffer* buffer = device != nullptr ? device->GetDynamicGeometryBuffer() : nullptr;
    if (buffer == nullptr)
        return;
    Material* drawn = material != nullptr ? material : GetDefaultTextureMaterial();
    if (drawn == nullptr)
        return;
    ChunkHandle chunk;
    uint32_t triangles = 0;
    // The geometry is built before the material is touched, so a failure here leaves the
    // material's texture as it was.
    if (!BuildTextureRectGeometry(*buffer, *texture, rect, source, borders, texelScale, DeviceVertexColor(color),
                                  triangles, chunk))
        return;
    // The material keeps the texture afterwards: callers that pass their own rely on it. The block
    // is let go before any change, as a block with a second holder would be copied for it.
    const ShaderPropertyId mainTexture = MainTextureProperty();
    const Vector2f scale = MainTextureScale(*texture, texture->GetDataWidth(), texture->GetDataHeight());
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    // Each acquired block must be released once on whichever path leaves the function.
    MaterialSharedData* block = drawn->AcquireSharedData();
    if (block == nullptr || !HoldsMainTexture(*drawn, *block, mainTexture, *texture, scale)) {
        if (block != nullptr)
            block->Release();
        drawn->SetTexture(mainTexture, texture);
        if (drawn->HasProperty(mainTexture))
            drawn->SetTextureScaleAndOffset(mainTexture, scale, Vector2f(0.0f, 0.0f));
        // Acquired anew, since the block from before the change no longer describes the material.
        // Without global properties none is taken, and the null test below ends the draw.
        block = globals != nullptr ? drawn->AcquireSharedData() : nullptr;
    }
    if (block == nullptr)
        return;
    // Reached when the material already held the texture, so the block from the first acquire is
    // still in hand and has to be let go.
    if (globals == nullptr) {
        block->Release();
        return;
    }
    // A block without a shader counts as zero passes, so the loop does not run and control goes
    // straight to the release.
    const uint32_t passCount = block->shader != nullptr ? GetShaderDrawPassCount(*block->shader) : 0;
    // A negative pass means all of them. One that is too high, such as 3 of 2, is reported but
    // does not return: the loop below matches no index and the block is still released.
    if (pass >= 0 && uint32_t(pass) >= passCount)
        ReportAt(FormatString("Graphics.DrawTexture: pass %d of material %s does not exist (it has %u)", pass,
                              drawn->GetName(), passCount)
                     .c_str(),
                 ReportMode::Error, drawn->GetInstanceId());
    const uint32_t formatChannels = ImmediateTextureVertexFormat().GetChannelMask();
    // Set up ahead of the loop so that the material's keywords, together with the global ones, are
    // in force for each pass bound in it.
    const ShaderKeywordScope keywords(block->keywords, *globals);
    for (uint32_t index = 0; index < passCount; ++index) {
        if (pass >= 0 && index != uint32_t(pass))
            continue;
        ShaderPassBoundState bound;
        const ShaderPassBoundState* applied = ShaderParameters::BindDrawPass(
            *device, *block->shader, index, block->parameterState, &block->sheet, globals, nullptr, bound);
        // A pass that cannot be bound is left out, and the remaining ones are still drawn.
        if (applied == nullptr)
            continue;
        // The declaration follows the channels the bound pass uses, which can differ from pass to
        // pass, while formatChannels states what the chunk's vertices contain.
        buffer->DrawChunk(chunk, applied->channelMask, formatChannels,
                          ImmediateDeclaration(*device, applied->channelMask), nullptr, 0);
    }
    block->Release();
}

}  // namespace Graphics
