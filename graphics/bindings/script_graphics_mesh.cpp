/*
 * Carries vertex channels, submesh indices and blend shape frames across the border between
 * managed arrays and a mesh. A write validates the count, takes the address of the first element
 * and gives the raw pointer to the mesh's own setter. A channel read chooses an element size and
 * class, then one shared routine fills a new or a given array, converting where the stored form
 * differs. Blend shape reads turn a shape and a frame number into one index into flat lists shared
 * by the shapes. Adding a frame edits those lists directly, growing them first and restoring their
 * sizes if a step fails.
 */
#include "graphics/bindings/script_graphics_mesh.h"

#include <cstring>

#include "core/containers/dynamic_array.h"
#include "graphics/bindings/graphics_script_classes.h"
#include "graphics/bindings/script_graphics_properties.h"
#include "graphics/mesh/blend_shapes.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_vertex_utilities.h"
#include "graphics/mesh/vertex_channel_layout.h"
#include "graphics/mesh/vertex_data.h"
#include "math/color.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "math/vector4.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"

namespace {

// These are strides into managed arrays whose elements are viewed as the native types, so the
// managed structs must have the same layout.
constexpr uint32_t Vector3ElementSize = sizeof(Vector3f);
constexpr uint32_t Color32ElementSize = sizeof(ColorRGBA32);
constexpr uint32_t ColorElementSize = sizeof(ColorRGBAf);

// Has to hold before a channel number is used as an index into the channel table or as a shift
// count, as ReadChannel does.
bool IsVertexChannel(int32_t channel) { return channel >= 0 && channel < VertexChannel::Count; }
bool IsFloatDimension(int32_t dimension) { return dimension >= 2 && dimension <= 4; }

// Takes the address of element 0 only when there is one. A null array arrives here with count 0,
// so it never reaches the address call, and the mesh setter receives a null pointer with count 0.
template <class T>
const T* ElementsOrNull(ScriptArrayPtr array, uint32_t count)
{
    return count != 0 ? reinterpret_cast<const T*>(ScriptArray::ElementAddress(array, 0, sizeof(T))) : nullptr;
}

// The element form of a channel's reads: its size and class, or size 0 for a form the
// scripts cannot ask for.
struct ChannelElement {
    // Callers test this for 0 before they use the class or allocate.
    uint32_t size = 0;
    ScriptClassPtr klass = nullptr;
};

// Chooses the element for both kinds of read, so a new array and a given one are filled in the
// same form. It can raise when the script class is missing.
ChannelElement ElementOf(int32_t channel, bool colors32, int32_t dimension)
{
    const GraphicsScriptClassCache& classes = GraphicsScriptClassCache::Get();
    // Colour is handled before the dimension test because its form depends on colors32 alone; a
    // dimension of 0 is fine here.
    if (channel == VertexChannel::Color) {
        if (colors32)
            return {Color32ElementSize,
                    GraphicsScript::ClassOrRaise(classes.color32Class, GraphicsScriptClassCache::Color32ClassName)};
        return {ColorElementSize,
                GraphicsScript::ClassOrRaise(classes.colorClass, GraphicsScriptClassCache::ColorClassName)};
    }
    // Dimension 1 is refused along with the values above 4. The test is the same for all channels
    // other than colour, so positions asked for with dimension 2 are read as two-float elements.
    if (!IsVertexChannel(channel) || !IsFloatDimension(dimension))
        return {};
    if (dimension == 2)
        return {sizeof(Vector2f),
                GraphicsScript::ClassOrRaise(classes.vector2Class, GraphicsScriptClassCache::Vector2ClassName)};
    if (dimension == 3)
        return {Vector3ElementSize,
                GraphicsScript::ClassOrRaise(classes.vector3Class, GraphicsScriptClassCache::Vector3ClassName)};
    return {ScriptGraphics::VectorElementSize,
            GraphicsScript::ClassOrRaise(classes.vectorClass, GraphicsScriptClassCache::VectorClassName)};
}

// Fills vertexCount elements at out from the stored channel: colours through the mesh's own
// extraction; a float channel stored with the asked dimension copied straight (one copy when
// it is alone in its stream); other float channels by laying a one-channel layout of the asked
// dimension over the elements and converting into it. A channel the mesh lacks reads as zeros.
void ReadChannel(const Mesh& mesh, int32_t channel, bool colors32, int32_t dimension, void* out)
{
    // The element count comes from the mesh, so out must have room for that many elements of the
    // size ElementOf gave.
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return;
    if (channel == VertexChannel::Color) {
        if (colors32)
            mesh.ExtractColors32(static_cast<ColorRGBA32*>(out));
        else
            mesh.ExtractColors(static_cast<ColorRGBAf*>(out));
        return;
    }
    const VertexData& stored = mesh.GetVertexData();
    // Equal dimensions alone do not allow the straight copy. The view is requested as 32-bit
    // floats, and when it comes back invalid the conversion below takes over. Three stored floats
    // asked for as three are copied as 12 bytes per vertex.
    if (stored.HasChannel(channel) && stored.channels[channel].dimension == dimension) {
        const StridedView source = GetChannelView(stored, channel, VertexChannelFormat::Float32, uint32_t(dimension));
        if (source.IsValid()) {
            CopyFromStrided(source, vertexCount, uint32_t(dimension) * sizeof(float), out);
            return;
        }
    }
    // The wrapped view describes the caller's memory and not a buffer of its own, so the converted
    // values land directly in the managed array.
    VertexData view;
    view.WrapSingleChannel(out, vertexCount, channel,
                           ChannelFormatDim{VertexChannelFormat::Float32, uint8_t(dimension)});
    // The mask selects this one channel, for example 1u << 3 = 8 for channel 3, because the view
    // has no place for the others.
    VertexData::CopyChannels(vertexCount, 1u << channel, mesh.GetVertexData(), view);
}

// Null and empty are different for an optional array: null means it is left out, but an empty one
// on a mesh of 10 vertices raises, since 0 is not 10.
void CheckDeltaLength(ScriptArrayPtr array, uint32_t vertexCount, bool required)
{
    if (array == nullptr && !required)
        return;
    if (ScriptArray::Length(array) != vertexCount)
        ScriptException::ThrowC("The blend shape delta arrays must hold one element per vertex (%u), not %u",
                                vertexCount, ScriptArray::Length(array));
}

// An empty array, which passes the length check on a mesh without vertices, is also turned into
// null, because it has no first element to point at.
Vector3f* DeltasOrNull(ScriptArrayPtr array)
{
    return array != nullptr && ScriptArray::Length(array) != 0
               ? reinterpret_cast<Vector3f*>(ScriptArray::ElementAddress(array, 0, Vector3ElementSize))
               : nullptr;
}

// Answers a reference into the channel list, so it must not be kept across a change to that list.
const BlendShapeChannel& ShapeOrRaise(const Mesh& mesh, int32_t shape)
{
    // The sign is tested before the cast, which would turn -1 into 4294967295. With three shapes,
    // 0 to 2 pass.
    if (shape < 0 || uint32_t(shape) >= mesh.blendShapes.GetChannelCount())
        ScriptException::ThrowC("The blend shape index %d is out of range (the mesh has %u)", shape,
                                mesh.blendShapes.GetChannelCount());
    return mesh.blendShapes.channels[size_t(shape)];
}

// Each shape owns a run of consecutive entries that starts at its frameIndex. For a shape with
// frameIndex 4 and frameCount 3, frame 2 gives index 6, and frame 3 raises because it would belong
// to the next run.
uint32_t FrameOrRaise(const Mesh& mesh, int32_t shape, int32_t frame)
{
    const BlendShapeChannel& channel = ShapeOrRaise(mesh, shape);
    if (frame < 0 || frame >= channel.frameCount)
        ScriptException::ThrowC("The blend shape frame index %d is out of range (the shape has %d)", frame,
                                channel.frameCount);
    const uint32_t index = uint32_t(channel.frameIndex + frame);
    // Frames and weights are parallel lists and callers use the index on either, so it has to lie
    // within both.
    if (index >= mesh.blendShapes.frames.Size() || index >= mesh.blendShapes.frameWeights.Size())
        ScriptException::ThrowC("The blend shape frame %d lies outside the mesh's frames", frame);
    return index;
}

}  // namespace

bool ScriptGraphics::SetMeshChannel(Mesh& mesh, int32_t channel, bool colors32, int32_t dimension,
                                    ScriptArrayPtr array, int32_t count)
{
    if (!IsVertexChannel(channel))
        return false;
    // The dimension matters for texture sets only. The other channels have a fixed element type,
    // and their dimension argument is ignored.
    const bool texCoords = channel >= VertexChannel::TexCoord0 && channel <= VertexChannel::TexCoord3;
    if (texCoords && !IsFloatDimension(dimension))
        return false;
    // For a null array the count is replaced by 0, so null with a count of 5 removes the channel
    // where it would otherwise raise.
    const uint32_t checked = CheckedCount(array, array != nullptr ? count : 0, "vertex element");
    switch (channel) {
    case VertexChannel::Position: return mesh.SetVertices(ElementsOrNull<Vector3f>(array, checked), checked);
    case VertexChannel::Normal: return mesh.SetNormals(ElementsOrNull<Vector3f>(array, checked), checked);
    case VertexChannel::Tangent:
        return mesh.SetTangents(reinterpret_cast<const float*>(ElementsOrNull<Vector4f>(array, checked)), checked);
    case VertexChannel::Color:
        if (colors32)
            return mesh.SetColors32(ElementsOrNull<ColorRGBA32>(array, checked), checked);
        return mesh.SetColors(ElementsOrNull<ColorRGBAf>(array, checked), checked);
    // The texture sets end up here, with a dimension already known to be 2, 3 or 4, so elements
    // are 8, 12 or 16 bytes. The set number passed on is the distance from TexCoord0.
    default: {
        const uint32_t elementSize = uint32_t(dimension) * sizeof(float);
        const float* values =
            checked != 0 ? reinterpret_cast<const float*>(ScriptArray::ElementAddress(array, 0, elementSize)) : nullptr;
        return mesh.SetUVs(uint32_t(channel - VertexChannel::TexCoord0), values, uint32_t(dimension), checked);
    }
    }
}

ScriptArrayPtr ScriptGraphics::GetMeshChannelArray(const Mesh& mesh, int32_t channel, bool colors32,
                                                   int32_t dimension)
{
    const ChannelElement element = ElementOf(channel, colors32, dimension);
    if (element.size == 0)
        return nullptr;
    // Sized by the mesh, so a mesh without vertices gives an empty array, while null is kept for a
    // form that cannot be read.
    ScriptArrayPtr array = ScriptArray::New(element.klass, int32_t(element.size), mesh.GetVertexCount());
    if (array != nullptr && mesh.GetVertexCount() != 0)
        ReadChannel(mesh, channel, colors32, dimension, ScriptArray::ElementAddress(array, 0, element.size));
    return array;
}

// The array's elements must have the size and layout that ElementOf chooses for these arguments,
// because they are written as raw memory.
void ScriptGraphics::CopyMeshChannelInto(const Mesh& mesh, int32_t channel, bool colors32, int32_t dimension,
                                         ScriptArrayPtr array)
{
    const ChannelElement element = ElementOf(channel, colors32, dimension);
    if (element.size == 0)
        return;
    // A longer array is accepted: with 60 vertices and 100 elements the first 60 are written and
    // the other 40 keep their values.
    if (ScriptArray::Length(array) < mesh.GetVertexCount())
        ScriptException::ThrowC("The array holds %u elements, the mesh has %u vertices", ScriptArray::Length(array),
                                mesh.GetVertexCount());
    if (mesh.GetVertexCount() != 0)
        ReadChannel(mesh, channel, colors32, dimension, ScriptArray::ElementAddress(array, 0, element.size));
}

bool ScriptGraphics::SetMeshIndices(Mesh& mesh, int32_t subMesh, int32_t topology, ScriptArrayPtr indices,
                                    int32_t count, bool recalculateBounds)
{
    // Checked before the submesh count is touched, so a bad count raises while the mesh still has
    // all its submeshes.
    const uint32_t checked = CheckedCount(indices, count, "index");
    if (subMesh == -1) {
        mesh.SetSubMeshCount(1, false);
        subMesh = 0;
    }
    // Without indices the mesh gets a null pointer and count 0, as there is no first element to
    // address.
    const void* data = checked != 0 ? ScriptArray::ElementAddress(indices, 0, sizeof(uint32_t)) : nullptr;
    // 32-bit indices: no Indices16 bit.
    const uint32_t options = recalculateBounds ? 0u : Mesh::SetIndicesOptions::KeepSubMeshBounds;
    return mesh.SetIndices(data, checked, uint32_t(subMesh), MeshTopology(topology), options);
}

ScriptArrayPtr ScriptGraphics::NewIntArray(const uint32_t* values, uint32_t count)
{
    // An empty list still gives an array of length 0, so the readers below do not answer null
    // merely because a submesh is empty.
    ScriptArrayPtr array = ScriptArray::New(GraphicsScript::Int32ClassOrRaise(), int32_t(sizeof(uint32_t)), count);
    if (array != nullptr && count != 0)
        std::memcpy(ScriptArray::ElementAddress(array, 0, sizeof(uint32_t)), values, size_t(count) * sizeof(uint32_t));
    return array;
}

ScriptArrayPtr ScriptGraphics::GetMeshTriangles(const Mesh& mesh, int32_t subMesh)
{
    // The number of indices is known only after the mesh has gathered them, so they pass through a
    // temporary list before the managed array is sized.
    DynamicArray<uint32_t> indices(LabelTempThread);
    if (subMesh == -1)
        mesh.GetTriangles(indices);
    else
        mesh.GetTriangles(indices, uint32_t(subMesh));
    return NewIntArray(indices.Data(), indices.Size());
}

ScriptArrayPtr ScriptGraphics::GetMeshIndices(const Mesh& mesh, int32_t subMesh)
{
    DynamicArray<uint32_t> indices(LabelTempThread);
    // Here -1 does not stand for all submeshes as it does for the triangles; the number goes to
    // the mesh as a single submesh.
    mesh.GetIndices(indices, uint32_t(subMesh));
    return NewIntArray(indices.Data(), indices.Size());
}

ScriptStringPtr ScriptGraphics::GetBlendShapeName(const Mesh& mesh, int32_t shape)
{
    // Called for its range check only; the name itself is fetched through the mesh.
    ShapeOrRaise(mesh, shape);
    return ScriptString::NewFromUtf8(mesh.GetBlendShapeName(shape));
}

int32_t ScriptGraphics::GetBlendShapeFrameCount(const Mesh& mesh, int32_t shape)
{
    return ShapeOrRaise(mesh, shape).frameCount;
}

float ScriptGraphics::GetBlendShapeFrameWeight(const Mesh& mesh, int32_t shape, int32_t frame)
{
    // FrameOrRaise has already compared the index with the length of the weight list.
    return mesh.blendShapes.frameWeights[FrameOrRaise(mesh, shape, frame)];
}

void ScriptGraphics::GetBlendShapeFrameVertices(const Mesh& mesh, int32_t shape, int32_t frame,
                                                ScriptArrayPtr positions, ScriptArrayPtr normals,
                                                ScriptArrayPtr tangents)
{
    // Resolved first, so a wrong shape or frame is reported before a wrong array length.
    const uint32_t index = FrameOrRaise(mesh, shape, frame);
    const uint32_t vertexCount = mesh.GetVertexCount();
    CheckDeltaLength(positions, vertexCount, true);
    CheckDeltaLength(normals, vertexCount, false);
    CheckDeltaLength(tangents, vertexCount, false);
    // On a mesh without vertices the checked arrays are empty and there is nothing to copy.
    if (vertexCount != 0)
        mesh.GetBlendShapeFrameDeltas(DeltasOrNull(positions), DeltasOrNull(normals), DeltasOrNull(tangents), index,
                                      vertexCount);
}

// Works out where the new frame goes, reserves its slot and its deltas, and only then records the
// frame, its weight and its shape. Example: A owns frames 0 and 1, B owns 2 and 3. Adding to B
// gives first frame 2, count 3 and slot 4; a new shape C gives first frame 4, count 1 and also
// slot 4. Either way the slot is the end of the lists.
void ScriptGraphics::AddBlendShapeFrame(Mesh& mesh, const char* name, float weight, ScriptArrayPtr positions,
                                        ScriptArrayPtr normals, ScriptArrayPtr tangents)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    CheckDeltaLength(positions, vertexCount, true);
    CheckDeltaLength(normals, vertexCount, false);
    CheckDeltaLength(tangents, vertexCount, false);

    BlendShapeSet& set = mesh.blendShapes;
    const int32_t shapeCount = int32_t(set.GetChannelCount());
    // The starting values describe the very first shape of a mesh: shape 0, first frame 0, one
    // frame.
    int32_t shape = shapeCount;
    int32_t firstFrame = 0;
    int32_t frameCount = 1;
    if (shapeCount != 0) {
        const int32_t found = BlendShapes::FindChannelByName(set, name);
        const BlendShapeChannel& last = set.channels.back();
        // An earlier shape cannot grow, because the entries right after its run belong to the next
        // shape.
        if (found >= 0 && found != shapeCount - 1)
            ScriptException::ThrowC("Frames can only be added to the last blend shape, not to '%s'", name);
        if (found < 0) {
            firstFrame = last.frameIndex + last.frameCount;
        } else {
            const uint32_t lastFrame = uint32_t(last.frameIndex + last.frameCount - 1);
            // An equal weight raises too: after a frame of weight 100 the next must be above 100.
            // The frame count is tested first because a shape without frames has no last weight to
            // compare.
            if (last.frameCount > 0 && lastFrame < set.frameWeights.Size() && set.frameWeights[lastFrame] >= weight)
                ScriptException::ThrowC("The frame weights of blend shape '%s' must increase", name);
            shape = found;
            firstFrame = last.frameIndex;
            frameCount = last.frameCount + 1;
        }
    }
    const uint32_t frameIndex = uint32_t(firstFrame + frameCount - 1);

    // Every step that can run out of memory comes before the set is changed for good.
    const uint32_t formerFrames = set.frames.Size();
    const uint32_t formerWeights = set.frameWeights.Size();
    BlendShapeFrame frame;
    // The steps run left to right and stop at the first failure. The frame's description goes into
    // a local, so the new slot is not filled until the deltas are stored.
    if (!set.frames.Resize(frameIndex + 1) || !set.frameWeights.Resize(frameIndex + 1) ||
        !BlendShapes::AddFrameDeltas(DeltasOrNull(positions), DeltasOrNull(normals), DeltasOrNull(tangents),
                                     set.deltaVertices, frame, vertexCount)) {
        // Both lists return to their former lengths together, which keeps them parallel and drops
        // the reserved slot before the exception leaves.
        set.frames.Resize(formerFrames);
        set.frameWeights.Resize(formerWeights);
        ScriptException::ThrowD("The blend shape frame could not be stored");
    }
    set.frames[frameIndex] = frame;
    set.frameWeights[frameIndex] = weight;
    // The channel record is rebuilt whole for an existing shape as well, since its frame count has
    // grown by one; its first frame stays as it was.
    BlendShapeChannel channel;
    BlendShapes::MakeChannel(name, firstFrame, frameCount, channel);
    // The shape number equals the old count only for a new shape, which is appended; otherwise the
    // last record is overwritten in place.
    if (shape == shapeCount)
        set.channels.push_back(channel);
    else
        set.channels[size_t(shape)] = channel;
    // The set was edited directly and not through a method of the mesh, so the mesh is told here.
    mesh.SetDirtyFlags(0, false);
}
