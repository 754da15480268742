// Engine.Core.Mesh: meshes made or loaded, edited from scripts. Channels, indices and blend
// shapes go through the shared routines of script_graphics_mesh.h; the skinning copies, the
// combine conversion and the readable checks are here. The device buffer entries answer the
// names the device gives its buffers, never an address, and no entry takes a pointer from a
// script.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/bindings/graphics_bindings.h"
#include "graphics/bindings/graphics_script_classes.h"
#include "graphics/bindings/script_graphics_mesh.h"
#include "graphics/mesh/blend_shapes.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_combine.h"
#include "math/aabb.h"
#include "math/matrix4x4.h"
#include "objects/object_ref.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_list.h"
#include "scripting/script_wrapper.h"

namespace {

using Binding::ThisOrThrow;

// The script's combine record: the mesh's instance id, the submesh, the transform.
struct ScriptCombineRecord {
    // The mesh travels as a number and not as a reference or an address, and CombineMeshes looks
    // it up again on the native side.
    int32_t meshInstanceId;
    int32_t subMeshIndex;
    // Begins at byte 8, straight after the two 32-bit integers.
    Matrix4x4f transform;
};
// 4 + 4 + 64 bytes, without padding. CombineMeshes steps through the script's array by this size,
// so record 1 is read from byte 72; a field added on one side only would shift every record after
// the first.
static_assert(sizeof(ScriptCombineRecord) == 72, "the script's combine record is 72 bytes");

// Indexed by channel number, so the order has to follow VertexChannel. If that grows without a
// name being added here, the new slot is a null pointer.
constexpr const char* ChannelNames[VertexChannel::Count] = {
    "Vertices", "Normals", "Colors", "UV", "UV2", "UV3", "UV4", "Tangents",
};

// The usual receiver test: it raises for a wrapper without a live mesh. The device buffer entries
// use MeshArgument instead, and the report entries tolerate a missing mesh.
Mesh& MeshOf(ScriptObjectPtr self) { return ThisOrThrow<Mesh>(self); }

// The three device buffer entries raise the argument exception for a missing mesh.
Mesh& MeshArgument(ScriptObjectPtr self)
{
    // ObjectOrNull does not raise by itself, which leaves the choice of exception to the next
    // line. The dereference after it relies on that call not returning for null.
    Mesh* mesh = Binding::ObjectOrNull<Mesh>(self);
    ScriptException::ThrowIfNullArgument(mesh);
    return *mesh;
}

// Shared by the two recalculations; the word passed in completes the sentence, as in "the bounds
// cannot be recalculated". It reports only, so the script carries on with the old values.
void ReportNotReadable(const Mesh& mesh, const char* what)
{
    ReportAt(FormatString("Mesh '%s': the %s cannot be recalculated because the mesh is not readable",
                          mesh.GetName(), what)
                 .c_str(),
             ReportMode::Error);
}

// ---- Life cycle and plain fields --------------------------------------------------------------

void Construct(ScriptObjectPtr self)
{
    // Made before anything touches the wrapper, so a failure raises with the wrapper still
    // unbound.
    Mesh* mesh = Mesh::CreateRuntime();
    if (mesh == nullptr)
        ScriptException::ThrowD("The mesh could not be made");
    ScriptObject::GetOrCreateWrapperLocked(self, mesh);
}

// What a combine record names its mesh by; 0 for a null or dead wrapper.
int32_t GetInstanceId(ScriptObjectPtr self) { return ScriptWrapper::InstanceId(self); }

void Clear(ScriptObjectPtr self, bool keepVertexLayout) { MeshOf(self).Clear(keepVertexLayout); }
// The same field decides whether the recalculations and the upload below do any work, so a script
// can ask here first.
bool IsReadable(ScriptObjectPtr self) { return MeshOf(self).cpuReadable != 0; }
int32_t GetVertexCount(ScriptObjectPtr self) { return int32_t(MeshOf(self).GetVertexCount()); }
int32_t GetSubMeshCount(ScriptObjectPtr self) { return int32_t(MeshOf(self).GetSubMeshCount()); }
// The box is handed back through a pointer supplied by the caller; a bad receiver raises before it
// is written.
void GetBounds(ScriptObjectPtr self, AABB* out) { *out = MeshOf(self).GetBounds(); }
void SetBounds(ScriptObjectPtr self, const AABB* box) { MeshOf(self).SetBounds(*box); }

// A negative count is reported before the receiver is looked at, and changes nothing.
void SetSubMeshCount(ScriptObjectPtr self, int32_t count)
{
    // Tested while the count is still signed. After the cast below, -1 would become 4294967295
    // submeshes.
    if (count < 0) {
        ReportAt(FormatString("The submesh count %d is negative", count).c_str(), ReportMode::Error);
        return;
    }
    Mesh& mesh = MeshOf(self);
    mesh.SetSubMeshCount(uint32_t(count), true);
    // The flags are raised only after the new count is in place.
    mesh.SetDirtyFlags(0, true);
}

// Unsigned, so a negative submesh is out of range too.
int32_t GetTopology(ScriptObjectPtr self, int32_t subMesh)
{
    const Mesh& mesh = MeshOf(self);
    // -1 becomes 4294967295 as an unsigned number and fails the same comparison as an index that
    // is too large. A mesh without submeshes rejects every index.
    if (uint32_t(subMesh) >= mesh.GetSubMeshCount()) {
        ReportAt(FormatString("Mesh '%s': the submesh index %d is out of range", mesh.GetName(), subMesh).c_str(),
                 ReportMode::Error, mesh.GetInstanceId());
        // The 0 only fills the return value; the report, which carries the mesh's instance id, is
        // what tells the failure apart from a real answer.
        return 0;
    }
    return mesh.GetSubMesh(uint32_t(subMesh)).topology;
}

void RecalculateBounds(ScriptObjectPtr self)
{
    // Bounds are worked out only on a mesh whose data is still readable. Otherwise the old bounds
    // stay and an error is reported.
    Mesh& mesh = MeshOf(self);
    if (mesh.cpuReadable != 0)
        mesh.RecalculateBounds();
    else
        ReportNotReadable(mesh, "bounds");
}

void RecalculateNormals(ScriptObjectPtr self)
{
    // The same guard as for the bounds: an unreadable mesh keeps its normals and the script gets a
    // report, not an exception.
    Mesh& mesh = MeshOf(self);
    if (mesh.cpuReadable != 0)
        mesh.RecalculateNormals();
    else
        ReportNotReadable(mesh, "normals");
}

// A mesh that is no longer readable has nothing left to upload from.
void UploadMeshData(ScriptObjectPtr self, bool markNoLongerReadable)
{
    Mesh& mesh = MeshOf(self);
    // Skipped without a report, unlike the recalculations. A second call after
    // markNoLongerReadable has taken effect therefore does nothing.
    if (mesh.cpuReadable != 0)
        mesh.UploadMeshData(markNoLongerReadable);
}

// ---- Vertex channels --------------------------------------------------------------------------

// Channel -1 is the script's "no channel": false without looking at the receiver.
bool HasChannel(ScriptObjectPtr self, int32_t channel)
{
    if (channel == -1)
        return false;
    const Mesh& mesh = MeshOf(self);
    // The range is tested before the vertex data is asked, so HasChannel never sees a number
    // outside the channels. Other bad values such as -2 answer false too, but only after the
    // receiver has been tested.
    return channel >= 0 && channel < VertexChannel::Count && mesh.GetVertexData().HasChannel(channel);
}

// Array and count are passed separately, so the count does not have to be the array's length. The
// checks on channel, dimension and count are left to the shared routine, whose answer is returned
// unchanged.
bool SetChannel(ScriptObjectPtr self, int32_t channel, bool colors32, int32_t dimension, ScriptArrayPtr array,
                int32_t count)
{
    return ScriptGraphics::SetMeshChannel(MeshOf(self), channel, colors32, dimension, array, count);
}
ScriptArrayPtr GetChannelArray(ScriptObjectPtr self, int32_t channel, bool colors32, int32_t dimension)
{
    return ScriptGraphics::GetMeshChannelArray(MeshOf(self), channel, colors32, dimension);
}
// Writes into an array the script supplies, where GetChannelArray returns one.
void CopyChannelInto(ScriptObjectPtr self, int32_t channel, bool colors32, int32_t dimension, ScriptArrayPtr array)
{
    ScriptGraphics::CopyMeshChannelInto(MeshOf(self), channel, colors32, dimension, array);
}

// ---- Indices ----------------------------------------------------------------------------------

bool SetTriangles(ScriptObjectPtr self, int32_t subMesh, ScriptArrayPtr indices, int32_t count,
                  bool recalculateBounds)
{
    // SetTriangles is SetIndices with the topology fixed to triangles; both end in the same
    // routine.
    return ScriptGraphics::SetMeshIndices(MeshOf(self), subMesh, int32_t(MeshTopology::Triangles), indices, count,
                                          recalculateBounds);
}
bool SetIndices(ScriptObjectPtr self, int32_t subMesh, int32_t topology, ScriptArrayPtr indices, int32_t count,
                bool recalculateBounds)
{
    return ScriptGraphics::SetMeshIndices(MeshOf(self), subMesh, topology, indices, count, recalculateBounds);
}
ScriptArrayPtr GetTriangles(ScriptObjectPtr self, int32_t subMesh)
{
    return ScriptGraphics::GetMeshTriangles(MeshOf(self), subMesh);
}
ScriptArrayPtr GetIndices(ScriptObjectPtr self, int32_t subMesh)
{
    return ScriptGraphics::GetMeshIndices(MeshOf(self), subMesh);
}
// A bad submesh is reported by the mesh and leaves the list empty.
void GetTrianglesIntoList(ScriptObjectPtr self, ScriptObjectPtr list, int32_t subMesh)
{
    const Mesh& mesh = MeshOf(self);
    // A temporary array gathers the indices first, as the mesh fills native arrays and not script
    // lists. It is freed when the entry returns.
    DynamicArray<uint32_t> indices(LabelTempThread);
    mesh.GetTriangles(indices, uint32_t(subMesh));
    // The unsigned indices are handed over as the script's Int32 records. Both are 4 bytes wide,
    // so the bits are copied without conversion.
    ScriptList::FromRecords(list, GraphicsScript::Int32ClassOrRaise(), indices.Data(), indices.Size(), sizeof(uint32_t));
}
void GetIndicesIntoList(ScriptObjectPtr self, ScriptObjectPtr list, int32_t subMesh)
{
    const Mesh& mesh = MeshOf(self);
    DynamicArray<uint32_t> indices(LabelTempThread);
    // The index form of GetTrianglesIntoList: only the mesh call differs, and the list is filled
    // in the same way.
    mesh.GetIndices(indices, uint32_t(subMesh));
    ScriptList::FromRecords(list, GraphicsScript::Int32ClassOrRaise(), indices.Data(), indices.Size(), sizeof(uint32_t));
}

// ---- Reports the script side raises -----------------------------------------------------------

void ReportBadTriangleSubmesh(ScriptObjectPtr self)
{
    // Uses the wrapper's instance id and not MeshOf, so a null or dead wrapper gives id 0 and the
    // message is still reported instead of an exception replacing it.
    ReportAt("Failed getting triangles: the submesh index is out of range", ReportMode::Error,
             ScriptWrapper::InstanceId(self));
}
void ReportBadIndexSubmesh(ScriptObjectPtr self)
{
    ReportAt("Failed getting indices: the submesh index is out of range", ReportMode::Error,
             ScriptWrapper::InstanceId(self));
}
void ReportChannelNotAccessible(ScriptObjectPtr self, int32_t channel)
{
    // ObjectOrNull, so a missing mesh is reported with an empty name and does not raise.
    const Mesh* mesh = Binding::ObjectOrNull<Mesh>(self);
    // The range is tested before the table is indexed: channel 3 gives "UV", while -1 falls back
    // to "an unknown channel".
    const char* name = channel >= 0 && channel < VertexChannel::Count ? ChannelNames[channel] : "an unknown channel";
    ReportAt(FormatString("Not allowed to access %s on mesh '%s': the mesh is not readable", name,
                          mesh != nullptr ? mesh->GetName() : "")
                 .c_str(),
             ReportMode::Error);
}
void ReportIndicesNotAccessible(ScriptObjectPtr self)
{
    const Mesh* mesh = Binding::ObjectOrNull<Mesh>(self);
    ReportAt(FormatString("Not allowed to access the indices of mesh '%s': the mesh is not readable",
                          mesh != nullptr ? mesh->GetName() : "")
                 .c_str(),
             ReportMode::Error);
}

// ---- Device buffers ---------------------------------------------------------------------------

int32_t GetVertexBufferCount(ScriptObjectPtr self) { return int32_t(MeshArgument(self).GetVertexBufferCount()); }
// Index and result are signed on the script's side while the mesh counts in unsigned numbers, so
// the test below has to cover both ends of the range.
intptr_t GetNativeVertexBufferPointer(ScriptObjectPtr self, int32_t index)
{
    Mesh& mesh = MeshArgument(self);
    const uint32_t count = mesh.GetVertexBufferCount();
    // The negative test comes first, so the cast only sees valid numbers. With 2 buffers, 0 and 1
    // pass; with none, every index raises. A bad index raises here, where a bad submesh in
    // GetTopology is only reported.
    if (index < 0 || uint32_t(index) >= count)
        ScriptException::ThrowViaCore("The vertex buffer index %d is out of range (the mesh has %u)", index, count);
    return intptr_t(mesh.GetNativeVertexBufferPtr(index));
}
intptr_t GetNativeIndexBufferPointer(ScriptObjectPtr self)
{
    return intptr_t(MeshArgument(self).GetNativeIndexBufferPtr());
}

// ---- Skinning data ----------------------------------------------------------------------------

ScriptClassPtr BoneWeightClass()
{
    // The script class is needed to allocate arrays and lists of bone weights. ClassOrRaise gets
    // the class name along with the cached class, so a class that is not there can be named when
    // it raises.
    const GraphicsScriptClassCache& classes = GraphicsScriptClassCache::Get();
    return GraphicsScript::ClassOrRaise(classes.boneWeightClass, GraphicsScriptClassCache::BoneWeightClassName);
}
ScriptClassPtr MatrixClass()
{
    const GraphicsScriptClassCache& classes = GraphicsScriptClassCache::Get();
    return GraphicsScript::ClassOrRaise(classes.matrixClass, GraphicsScriptClassCache::MatrixClassName);
}

// Copies a run of native records into a new script array in one block. This works only while the
// native record and the script's struct have the same size and layout, since size serves both as
// the element size and as the copy stride.
ScriptArrayPtr NewRecordArray(ScriptClassPtr klass, const void* records, uint32_t count, uint32_t size)
{
    ScriptArrayPtr array = ScriptArray::New(klass, int32_t(size), count);
    // An array that could not be made is returned as null. With a count of 0 the copy is skipped,
    // so records may then be null. The product is widened first: 67108864 matrices of 64 bytes
    // make 4294967296 bytes, which would wrap to 0 in 32 bits.
    if (array != nullptr && count != 0)
        std::memcpy(ScriptArray::ElementAddress(array, 0, size), records, size_t(count) * size);
    return array;
}

// One record per vertex while bone weights are stored, never more than are stored.
uint32_t BoneWeightCount(const Mesh& mesh)
{
    const uint32_t stored = mesh.GetSharedData().skin.Size();
    // With 100 weights stored and 80 vertices the answer is 80; with 60 stored it is 60, so the
    // copy in GetBoneWeights never reads past the stored weights.
    return stored != 0 ? std::min(stored, mesh.GetVertexCount()) : 0;
}

ScriptArrayPtr GetBoneWeights(ScriptObjectPtr self)
{
    const Mesh& mesh = MeshOf(self);
    // A mesh without weights gives an array of length 0, not null, provided the array can be made.
    return NewRecordArray(BoneWeightClass(), mesh.GetSharedData().skin.Data(), BoneWeightCount(mesh),
                          sizeof(BoneWeights4));
}
bool SetBoneWeights(ScriptObjectPtr self, ScriptArrayPtr weights)
{
    Mesh& mesh = MeshOf(self);
    const uint32_t count = ScriptArray::Length(weights);
    // The address of element 0 is taken only when there is one; an empty array is passed on as
    // null with a count of 0.
    const auto* records =
        count != 0 ? reinterpret_cast<const BoneWeights4*>(ScriptArray::ElementAddress(weights, 0, sizeof(BoneWeights4)))
                   : nullptr;
    // The mesh decides whether the weights are accepted, and the script gets that answer.
    return mesh.SetBoneWeights(records, count);
}
void GetBoneWeightsIntoList(ScriptObjectPtr self, ScriptObjectPtr list)
{
    const Mesh& mesh = MeshOf(self);
    const DynamicArray<BoneWeights4>& skin = mesh.GetSharedData().skin;
    ScriptList::FromRecords(list, BoneWeightClass(), skin.Data(), skin.Size(), sizeof(BoneWeights4));
}

int32_t GetBindPoseCount(ScriptObjectPtr self) { return int32_t(MeshOf(self).GetSharedData().bindPoses.Size()); }
ScriptArrayPtr GetBindPoses(ScriptObjectPtr self)
{
    // A reference to the mesh's own poses; they are copied out in the next statement, so later
    // changes to the mesh do not show in the script's array.
    const DynamicArray<Matrix4x4f>& poses = MeshOf(self).GetSharedData().bindPoses;
    return NewRecordArray(MatrixClass(), poses.Data(), poses.Size(), sizeof(Matrix4x4f));
}
void SetBindPoses(ScriptObjectPtr self, ScriptArrayPtr poses)
{
    Mesh& mesh = MeshOf(self);
    const uint32_t count = ScriptArray::Length(poses);
    // As for the bone weights, an empty array becomes a null pointer with a count of 0.
    const auto* matrices =
        count != 0 ? reinterpret_cast<const Matrix4x4f*>(ScriptArray::ElementAddress(poses, 0, sizeof(Matrix4x4f)))
                   : nullptr;
    mesh.SetBindPoses(matrices, count);
}
void GetBindPosesIntoList(ScriptObjectPtr self, ScriptObjectPtr list)
{
    const DynamicArray<Matrix4x4f>& poses = MeshOf(self).GetSharedData().bindPoses;
    ScriptList::FromRecords(list, MatrixClass(), poses.Data(), poses.Size(), sizeof(Matrix4x4f));
}

// ---- Blend shapes -----------------------------------------------------------------------------

int32_t GetBlendShapeCount(ScriptObjectPtr self) { return int32_t(MeshOf(self).blendShapes.GetChannelCount()); }
void ClearBlendShapes(ScriptObjectPtr self)
{
    Mesh& mesh = MeshOf(self);
    // The shapes are cleared directly on the mesh's field, so the mesh has to be told of the
    // change by the SetDirtyFlags call that follows.
    mesh.blendShapes.Clear();
    mesh.SetDirtyFlags(0, false);
}
int32_t GetBlendShapeIndex(ScriptObjectPtr self, ScriptStringArg name)
{
    const Mesh& mesh = MeshOf(self);
    // The name is converted to a native string for the search, and the index found is returned as
    // it is.
    return BlendShapes::FindChannelByName(mesh.blendShapes, name.ToStdString());
}
ScriptStringPtr GetBlendShapeName(ScriptObjectPtr self, int32_t shape)
{
    // The shape index is passed on untested here, as it is in the frame count, weight and vertex
    // entries; the shared routines receive it as the script gave it.
    return ScriptGraphics::GetBlendShapeName(MeshOf(self), shape);
}
int32_t GetBlendShapeFrameCount(ScriptObjectPtr self, int32_t shape)
{
    return ScriptGraphics::GetBlendShapeFrameCount(MeshOf(self), shape);
}
float GetBlendShapeFrameWeight(ScriptObjectPtr self, int32_t shape, int32_t frame)
{
    return ScriptGraphics::GetBlendShapeFrameWeight(MeshOf(self), shape, frame);
}
void GetBlendShapeFrameVertices(ScriptObjectPtr self, int32_t shape, int32_t frame, ScriptArrayPtr positions,
                                ScriptArrayPtr normals, ScriptArrayPtr tangents)
{
    // The three arrays come from the script and are filled by the routine, so nothing is returned.
    ScriptGraphics::GetBlendShapeFrameVertices(MeshOf(self), shape, frame, positions, normals, tangents);
}
void AddBlendShapeFrame(ScriptObjectPtr self, ScriptStringArg name, float weight, ScriptArrayPtr positions,
                        ScriptArrayPtr normals, ScriptArrayPtr tangents)
{
    Mesh& mesh = MeshOf(self);
    // Kept in a local so that the pointer from c_str() stays valid for the whole call below. The
    // receiver is tested first, so a bad mesh raises before the name is converted.
    const std::string text = name.ToStdString();
    ScriptGraphics::AddBlendShapeFrame(mesh, text.c_str(), weight, positions, normals, tangents);
}

// ---- Combining --------------------------------------------------------------------------------

// The records are converted before the receiver is tested; an id of 0, or one naming no mesh,
// leaves the record without mesh, which the combination warns about and skips.
void CombineMeshes(ScriptObjectPtr self, ScriptArrayPtr records, bool mergeSubMeshes, bool useMatrices)
{
    const uint32_t count = ScriptArray::Length(records);
    // One instance for each record, made at full size so that a record without a mesh keeps its
    // place in the order.
    std::vector<MeshCombineInstance> instances(count);
    for (uint32_t i = 0; i < count; ++i) {
        ScriptCombineRecord record;
        // Each record is copied out of the script's array into a local, and the fields are then
        // assigned one by one because the native instance is a different type.
        std::memcpy(&record, ScriptArray::ElementAddress(records, i, sizeof(record)), sizeof(record));
        instances[i].transform = record.transform;
        instances[i].subMeshIndex = record.subMeshIndex;
        // An id of 0 is never looked up. Any other id is resolved at the time of the call, so the
        // script may pass one whose mesh has since been destroyed.
        NativeObject* object = record.meshInstanceId != 0 ? ObjectRef::Dereference(record.meshInstanceId) : nullptr;
        // An instance id can name any kind of native object, so the type is tested before the
        // cast. The id of a texture, say, leaves the instance without a mesh.
        if (object != nullptr && object->IsDerivedFrom(Mesh::typeRecord))
            instances[i].mesh = static_cast<Mesh*>(object);
    }
    // The receiver is tested only now, after every record has been converted. The :: in the call
    // below picks the global combine routine and not this entry of the same name.
    Mesh& target = MeshOf(self);
    ::CombineMeshes(instances, target, mergeSubMeshes, useMatrices);
}

// The function's own name becomes the last part of the script name: MESH_CALL(Clear) registers
// Engine.Core.Mesh::Clear.
#define MESH_CALL(function) BindNativeCall<&function>("Engine.Core.Mesh::" #function)

// A function missing from this table is not bound for scripts by this file, even if it is written
// above. The end mark has to remain the last row.
const NativeCallBinding Calls[] = {
    MESH_CALL(Construct),
    MESH_CALL(GetInstanceId),
    MESH_CALL(Clear),
    MESH_CALL(IsReadable),
    MESH_CALL(GetVertexCount),
    MESH_CALL(GetSubMeshCount),
    MESH_CALL(SetSubMeshCount),
    MESH_CALL(GetBounds),
    MESH_CALL(SetBounds),
    MESH_CALL(GetTopology),
    MESH_CALL(RecalculateBounds),
    MESH_CALL(RecalculateNormals),
    MESH_CALL(UploadMeshData),
    MESH_CALL(HasChannel),
    MESH_CALL(SetChannel),
    MESH_CALL(GetChannelArray),
    MESH_CALL(CopyChannelInto),
    MESH_CALL(SetTriangles),
    MESH_CALL(SetIndices),
    MESH_CALL(GetTriangles),
    MESH_CALL(GetIndices),
    MESH_CALL(GetTrianglesIntoList),
    MESH_CALL(GetIndicesIntoList),
    MESH_CALL(ReportBadTriangleSubmesh),
    MESH_CALL(ReportBadIndexSubmesh),
    MESH_CALL(ReportChannelNotAccessible),
    MESH_CALL(ReportIndicesNotAccessible),
    MESH_CALL(GetVertexBufferCount),
    MESH_CALL(GetNativeVertexBufferPointer),
    MESH_CALL(GetNativeIndexBufferPointer),
    MESH_CALL(GetBoneWeights),
    MESH_CALL(SetBoneWeights),
    MESH_CALL(GetBoneWeightsIntoList),
    MESH_CALL(GetBindPoseCount),
    MESH_CALL(GetBindPoses),
    MESH_CALL(SetBindPoses),
    MESH_CALL(GetBindPosesIntoList),
    MESH_CALL(GetBlendShapeCount),
    MESH_CALL(ClearBlendShapes),
    MESH_CALL(GetBlendShapeIndex),
    MESH_CALL(GetBlendShapeName),
    MESH_CALL(GetBlendShapeFrameCount),
    MESH_CALL(GetBlendShapeFrameWeight),
    MESH_CALL(GetBlendShapeFrameVertices),
    MESH_CALL(AddBlendShapeFrame),
    MESH_CALL(CombineMeshes),
    NativeCallBinding::EndMark(),
};

}  // namespace

// Returns a view of the static table and copies nothing; the span's length counts the end mark as
// well.
std::span<const NativeCallBinding> GraphicsBindings::MeshEntries() { return Calls; }
