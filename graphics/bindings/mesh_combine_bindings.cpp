// Engine.Core.MeshCombiner (static): mesh instances combined into a new mesh, or into a given
// one. The script's records name meshes by instance id; an id that resolves to no mesh leaves
// the instance without one, which the combination warns about and skips.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/bindings/graphics_bindings.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_combine.h"
#include "math/matrix4x4.h"
#include "objects/object_ref.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"

namespace {

// The records of the new-mesh form: the mesh, an unread word, the mesh whose channels take
// precedence, the transform and the two lightmap scale-offsets.
struct NewMeshRecord {
    int32_t meshInstanceId;
    int32_t unused;
    int32_t extraStreamsMeshInstanceId;
    Matrix4x4f transform;
    float lightmapScaleOffset[4];
    float realtimeLightmapScaleOffset[4];
};
static_assert(sizeof(NewMeshRecord) == 108, "the script's new-mesh combine record is 108 bytes");

// The records of the into-mesh form: the mesh, its first vertex in the result, an unread word,
// the submesh and the transform.
struct IntoMeshRecord {
    int32_t meshInstanceId;
    int32_t vertexOffset;
    int32_t unused;
    int32_t subMeshIndex;
    Matrix4x4f transform;
};
static_assert(sizeof(IntoMeshRecord) == 80, "the script's into-mesh combine record is 80 bytes");

Mesh* MeshOfId(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    return object != nullptr && object->IsDerivedFrom(Mesh::typeRecord) ? static_cast<Mesh*>(object) : nullptr;
}

template <class Record>
Record RecordAt(ScriptArrayPtr records, uint32_t index)
{
    Record record;
    std::memcpy(&record, ScriptArray::ElementAddress(records, index, sizeof(Record)), sizeof(Record));
    return record;
}

ScriptObjectPtr CombineIntoNewMesh(ScriptArrayPtr records, ScriptStringArg name)
{
    const uint32_t count = ScriptArray::Length(records);
    std::vector<MeshCombineInstance> instances(count);
    for (uint32_t i = 0; i < count; ++i) {
        const NewMeshRecord record = RecordAt<NewMeshRecord>(records, i);
        instances[i].mesh = MeshOfId(record.meshInstanceId);
        instances[i].extraStreamsMesh = MeshOfId(record.extraStreamsMeshInstanceId);
        instances[i].transform = record.transform;
        std::memcpy(instances[i].lightmapScaleOffset, record.lightmapScaleOffset, sizeof(record.lightmapScaleOffset));
        std::memcpy(instances[i].realtimeLightmapScaleOffset, record.realtimeLightmapScaleOffset,
                    sizeof(record.realtimeLightmapScaleOffset));
    }
    Mesh* mesh = Mesh::CreateRuntime();
    if (mesh == nullptr)
        ScriptException::ThrowD("The combined mesh could not be made");
    const std::string text = name.ToStdString();
    mesh->SetName(text.c_str());
    if (count != 0)
        CombineMeshes(instances, *mesh, true, true);
    return Binding::WrapperOf(mesh);
}

// A null mesh raises before anything is combined.
void CombineIntoMesh(ScriptArrayPtr records, ScriptObjectPtr target)
{
    Mesh* mesh = Binding::ObjectOrNull<Mesh>(target);
    if (mesh == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    const uint32_t count = ScriptArray::Length(records);
    std::vector<MeshCombineInstance> instances(count);
    for (uint32_t i = 0; i < count; ++i) {
        const IntoMeshRecord record = RecordAt<IntoMeshRecord>(records, i);
        instances[i].mesh = MeshOfId(record.meshInstanceId);
        instances[i].vertexOffset = record.vertexOffset;
        instances[i].subMeshIndex = record.subMeshIndex;
        instances[i].transform = record.transform;
    }
    CombineMeshes(instances, *mesh, false, true);
    mesh->OnLoaded(LoadMode::InPlace);
}

#define COMBINE_CALL(function) BindNativeCall<&function>("Engine.Core.MeshCombiner::" #function)

const NativeCallBinding Calls[] = {
    COMBINE_CALL(CombineIntoNewMesh),
    COMBINE_CALL(CombineIntoMesh),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> GraphicsBindings::MeshCombineEntries() { return Calls; }
