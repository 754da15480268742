/*
 * Turns tree placements into a mesh of camera-facing quads, one per tree. BuildBillboards sizes
 * the mesh, has WriteQuad fill four vertices per listed tree, either in the mesh's own memory or
 * in a staging array that Scatter copies over, and joins the QuadBounds boxes into the mesh
 * bounds. Indices are written last and only when asked for and not already there. A quad's corners
 * share the tree's position and carry their offsets in the texture coordinates. A failed build
 * returns false and leaves the mesh empty.
 */
#include "modules/terrain/trees/tree_billboards.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "graphics/graphics_caps.h"
#include "graphics/mesh/mesh.h"
#include "math/color_space.h"

namespace TreeBillboards {

namespace {

uint8_t ToByte(float value)
{
    // The comparison is false for NaN too, which therefore becomes 0. Adding a half rounds to
    // nearest: 0.5 gives 128.
    const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    return uint8_t(clamped * 255.0f + 0.5f);
}

// True when the mesh's block interleaves the four channels exactly as TreeBillboardVertex does.
bool MatchesVertexLayout(const Mesh& mesh)
{
    const StridedView positions = mesh.GetPositionView();
    const StridedView colors = mesh.GetColor32View();
    const StridedView uv0 = mesh.GetTexCoordView(0);
    const StridedView uv1 = mesh.GetTexCoordView(1);
    // Offsets are measured from the position channel, so a match lets BuildBillboards treat that
    // pointer as an array of whole vertices.
    return positions.IsValid() && colors.IsValid() && uv0.IsValid() && uv1.IsValid() &&
           positions.stride == sizeof(TreeBillboardVertex) && colors.stride == positions.stride &&
           uv0.stride == positions.stride && uv1.stride == positions.stride &&
           colors.data == positions.data + offsetof(TreeBillboardVertex, color) &&
           uv0.data == positions.data + offsetof(TreeBillboardVertex, texcoord0) &&
           uv1.data == positions.data + offsetof(TreeBillboardVertex, texcoord1);
}

// Copies channel by channel, each with its own stride, for meshes laid out in another way. The
// sizes are raw bytes without conversion, so the mesh must store the channels in the same formats
// as the vertex struct.
bool Scatter(Mesh& mesh, const TreeBillboardVertex* vertices, uint32_t count)
{
    const StridedView positions = mesh.GetPositionView();
    const StridedView colors = mesh.GetColor32View();
    const StridedView uv0 = mesh.GetTexCoordView(0);
    const StridedView uv1 = mesh.GetTexCoordView(1);
    if (!positions.IsValid() || !colors.IsValid() || !uv0.IsValid() || !uv1.IsValid())
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(positions.data + size_t(i) * positions.stride, vertices[i].position, 12);
        std::memcpy(colors.data + size_t(i) * colors.stride, vertices[i].color, 4);
        std::memcpy(uv0.data + size_t(i) * uv0.stride, vertices[i].texcoord0, 8);
        std::memcpy(uv1.data + size_t(i) * uv1.stride, vertices[i].texcoord1, 8);
    }
    return true;
}

// True when submesh 0 already holds quads 0 .. count - 1 in order: the only indices a mesh
// filled with them ever takes.
bool HoldsQuadIndices(const Mesh& mesh, uint32_t count)
{
    // count must not be zero, or the last index below would be read from in front of the array;
    // BuildBillboards rules that out first. Checking the length and both ends is enough given the
    // rule above: for 3 quads the first index is 0 and the last 11.
    if (mesh.GetSubMeshCount() == 0 || mesh.GetSubMesh(0).indexCount != count * IndicesPerQuad)
        return false;
    const uint16_t* held = mesh.GetSubMeshIndexData(0);
    return held != nullptr && held[0] == 0 && held[size_t(count) * IndicesPerQuad - 1] == uint16_t(4 * count - 1);
}

// Empties the mesh a fill could not complete, so that nothing stale is drawn from it.
bool Fail(Mesh& mesh)
{
    mesh.ResizeVertices(0, ChannelMask);
    mesh.SetBounds(AABB());
    return false;
}

}  // namespace

// Multiplies the tree's colour by its lightmap colour, so 255 with 128 stays 128 when not linear.
// For linear rendering the product, not each factor, is converted, and alpha is left as it is.
void InstanceColor(const TreePlacement& instance, bool linear, uint8_t (&out)[4])
{
    // Each byte's unit value, divided once: two divisions per channel of every quad otherwise.
    static const std::array<float, 256> unit = [] {
        std::array<float, 256> values{};
        for (uint32_t i = 0; i < 256; ++i)
            values[i] = float(i) / 255.0f;
        return values;
    }();
    for (int32_t channel = 0; channel < 4; ++channel) {
        float value = unit[instance.color[channel]] * unit[instance.lightmapColor[channel]];
        if (linear && channel < 3)
            value = GammaToLinear(value);
        out[channel] = ToByte(value);
    }
}

// Corners run bottom left, bottom right, top left, top right. Both output orders, of corners and
// of bytes, have to match what the indices and the device expect.
void WriteQuad(const TreeDrawSource& source, int32_t index, const AtlasRect& rect, bool linear, bool swapped,
               TreeBillboardVertex (&out)[4])
{
    const TreePlacement& instance = source.instances[index];
    // A tree with no prototype takes the sizes of a default one, so its four vertices are still
    // written and the quads after it keep their places.
    static const TreeDrawPrototype unusable;
    const TreeDrawPrototype* found = source.PrototypeOf(index);
    const TreeDrawPrototype& prototype = found != nullptr ? *found : unusable;
    const float w = prototype.billboardWidth, h = prototype.billboardHeight, t = prototype.billboardTop;
    const float sx = prototype.scale.x * instance.widthScale;
    const float sy = prototype.scale.y * instance.heightScale;
    const float m = std::max(w, h);
    const float hw = w * sx / 2.0f;
    const float hm = m * sx / 2.0f;
    // The quad is as high as the larger side, with the excess split evenly above and below. Width
    // 10, height 5 and top 5 at unit scale give -2.5 and 7.5; width 4, height 8 and top 8 give 0
    // and 8.
    const float yb = (t - h - (m - h) / 2.0f) * sy;
    const float yt = (t + (m - h) / 2.0f) * sy;
    const Vector3f position = source.WorldPosition(index);
    uint8_t color[4];
    InstanceColor(instance, linear, color);
    // Exchanges red and blue only after the colour conversion, which treats those two alike but
    // not alpha.
    if (swapped)
        std::swap(color[0], color[2]);
    for (int32_t corner = 0; corner < 4; ++corner) {
        const bool right = (corner & 1) != 0;
        const bool top = corner >= 2;
        TreeBillboardVertex& v = out[corner];
        v.position[0] = position.x;
        v.position[1] = position.y;
        v.position[2] = position.z;
        std::memcpy(v.color, color, 4);
        v.texcoord0[0] = right ? rect.x + rect.width : rect.x;
        // No vertical atlas coordinate is stored here: LayOut gives each strip the full texture
        // height, so this component is free for the half size.
        v.texcoord0[1] = top ? hm : -hm;
        v.texcoord1[0] = right ? hw : -hw;
        v.texcoord1[1] = top ? yt : yb;
    }
}

// The box is as deep as it is wide, so it holds the quad's width whichever way it turns about the
// vertical axis. Width 4, height 8 and top 8 at (10, 0, 20) with unit scale give (8, 0, 18) to
// (12, 8, 22). Without a prototype the box is just the tree's position.
MinMaxAABB QuadBounds(const TreeDrawSource& source, int32_t index)
{
    const TreePlacement& instance = source.instances[index];
    const Vector3f position = source.WorldPosition(index);
    const TreeDrawPrototype* prototype = source.PrototypeOf(index);
    if (prototype == nullptr)
        return MinMaxAABB(position, position);
    const float sx = prototype->scale.x * instance.widthScale;
    const float sy = prototype->scale.y * instance.heightScale;
    const float hw = prototype->billboardWidth * sx / 2.0f;
    const Vector3f centre(position.x, position.y + (prototype->billboardTop - prototype->billboardHeight / 2.0f) * sy,
                          position.z);
    const Vector3f half(hw, prototype->billboardHeight * sy / 2.0f, hw);
    return MinMaxAABB(centre - half, centre + half);
}

// The output needs room for count * IndicesPerQuad entries. With 16-bit indices and four vertices
// per quad, count can be at most 16384.
void WriteQuadIndices(uint16_t* out, uint32_t count)
{
    for (uint32_t q = 0; q < count; ++q)
        WriteQuadIndex(out + size_t(q) * IndicesPerQuad, q);
}

// The list gives both the choice of trees and their order in the mesh. Its entries are used
// unchecked, so each must be a valid index into the source's instances.
bool BuildBillboards(Mesh& mesh, const TreeDrawSource& source, const int32_t* indices, uint32_t count,
                     const AtlasRect* rects, uint32_t rectCount, bool withIndices)
{
    // Trees past the limit are dropped from the end of the list without an error, so a longer list
    // has to be split by the caller.
    count = std::min(count, MaxQuadsPerMesh);
    // The new vertices hold no defined content: each path below must write all of them or empty
    // the mesh through Fail.
    mesh.ResizeVerticesUnwritten(4 * count, ChannelMask);
    // The colours are written in the device's order: only the flag follows it.
    mesh.SwizzleColorsForDevice(false);
    const bool linear = ColorSpace::GetActive() == ColorSpace::Linear;
    const bool swapped = GetGraphicsCaps().needsSwappedVertexColors != 0;
    const bool direct = MatchesVertexLayout(mesh);
    DynamicArray<TreeBillboardVertex> staged(LabelTempThread);
    TreeBillboardVertex* vertices = nullptr;
    if (direct) {
        // Points into the mesh's own storage, so the mesh must not be resized until the loop is
        // done.
        vertices = reinterpret_cast<TreeBillboardVertex*>(mesh.GetPositionView().data);
    } else if (staged.Resize(4 * count)) {
        vertices = staged.Data();
    } else {
        return Fail(mesh);
    }
    static const AtlasRect noStrip;
    MinMaxAABB box;
    // Far to near, the trees come from anywhere in the database: each is asked for a few
    // quads ahead, so that the waits for them overlap.
    constexpr uint32_t Ahead = 16;
    for (uint32_t i = 0; i < count; ++i) {
        if (i + Ahead < count)
            __builtin_prefetch(&source.instances[indices[i + Ahead]]);
        const int32_t index = indices[i];
        const int32_t prototype = source.instances[index].prototypeIndex;
        // A prototype index outside the strips takes a default rectangle instead of reading past
        // the array; the tree still uses up its quad.
        const AtlasRect& rect =
            prototype >= 0 && uint32_t(prototype) < rectCount ? rects[prototype] : noStrip;
        WriteQuad(source, index, rect, linear, swapped, *reinterpret_cast<TreeBillboardVertex(*)[4]>(vertices + 4 * i));
        const MinMaxAABB quad = QuadBounds(source, index);
        // The first quad replaces the box outright, so its initial value does not stretch the
        // bounds.
        if (i == 0) {
            box = quad;
        } else {
            box.Encapsulate(quad.min);
            box.Encapsulate(quad.max);
        }
    }
    if (!direct && count != 0 && !Scatter(mesh, vertices, 4 * count))
        return Fail(mesh);
    // The vertices were written through raw pointers, so the mesh has to be told that these
    // channels changed.
    mesh.SetDirtyFlags(ChannelMask, false);
    mesh.SetBounds(count != 0 ? box.ToAABB() : AABB());
    // The order matters: HoldsQuadIndices needs a count above zero. Rebuilding with as many trees
    // as before ends here, since quad indices depend on the count alone.
    if (!withIndices || count == 0 || HoldsQuadIndices(mesh, count))
        return true;
    DynamicArray<uint16_t> quadIndices(LabelTempThread);
    if (!quadIndices.Resize(count * IndicesPerQuad))
        return Fail(mesh);
    WriteQuadIndices(quadIndices.Data(), count);
    mesh.SetIndices(quadIndices.Data(), quadIndices.Size(), 0, MeshTopology::Triangles,
                    Mesh::SetIndicesOptions::Indices16 | Mesh::SetIndicesOptions::WholeMeshRange |
                        Mesh::SetIndicesOptions::IndicesInRange);
    return true;
}

}  // namespace TreeBillboards
