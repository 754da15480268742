#include "serialize/object_cloning.h"

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "files/cache/block_list_read_provider.h"
#include "files/cache/memory_block_stream.h"
#include "objects/entity.h"
#include "objects/load_queue.h"
#include "objects/message_catalogue.h"
#include "objects/native_object.h"
#include "objects/object_ref.h"
#include "objects/transform/anchored_transform.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "serialize/clone_map.h"
#include "serialize/object_cloning_structure.h"
#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"

namespace {

// Load-queue buckets and the stream of one clone operation.
constexpr MemoryLabel CloneTemporaryLabel = LabelTempThread;

void ReportDataPassError(const NativeObject& source, const char* what)
{
    ReportAt(FormatString("Cloning '%s' (a '%s'): %s", source.GetName(), source.GetClassName(), what).c_str(),
             ReportMode::Error, source.GetInstanceId());
}

// Destroys every clone of the map, the last produced first, and empties the map. Expects the
// global object lock.
void DestroyClones(CloneMap& map)
{
    for (uint32_t i = map.Size(); i > 0; --i)
        NativeObject::DestroyInsideLock(map[i - 1].clone);
    map.Release();
}

// The entity whose transform subtree a clone of object takes, or null.
Entity* EntityOf(NativeObject& object)
{
    if (object.IsDerivedFrom(Entity::typeRecord))
        return static_cast<Entity*>(&object);
    if (object.IsDerivedFrom(Component::typeRecord))
        return static_cast<Component&>(object).GetEntity();
    return nullptr;
}

// The structure under the global object lock: every clone produced and in the map, or none.
bool CloneStructure(NativeObject& source, Transform* newParent, CloneMap& map)
{
    ObjectLockScope lock;
    bool produced = false;
    if (Entity* entity = EntityOf(source)) {
        Transform* transform = entity->GetTransform();
        produced = transform != nullptr ? ObjectCloning::CloneTransformSubtree(*transform, newParent, map)
                                        : ObjectCloning::CloneEntity(*entity, map) != nullptr;
    } else {
        produced = ObjectCloning::CloneSingleObject(source, map) != nullptr;
    }
    if (!produced)
        DestroyClones(map);
    return produced;
}

// Writes source into the stream and reads clone from the same bytes. False (reported) when the
// write was incomplete, and then the clone is not read; a read beyond the bytes is reported
// and the clone keeps what was read.
bool CopyThroughStream(NativeObject& source, NativeObject& clone, MemoryBlockStream& stream)
{
    StreamWriteTransfer write(CloneWriteFlags, 0, StreamWriteTransfer::EngineFirstWriterWord,
                              StreamWriteTransfer::EngineSecondWriterWord);
    write.writer.Init(&stream);
    source.TransferWrite(write);
    const uint32_t length = write.writer.Position();
    if (!write.writer.Complete()) {
        ReportDataPassError(source, "its serialized data could not be written completely into memory");
        return false;
    }
    BlockListReadProvider blocks(stream.Blocks(), length, MemoryBlockStream::BlockSize);
    StreamReadTransfer read(CloneReadFlags, 0, clone.GetMemoryLabel());
    read.reader.Init(&blocks, 0, length);
    clone.TransferRead(read);
    const bool ranPast = read.reader.HasError();
    if (read.reader.End() > length || ranPast) {
        ReportDataPassError(source, "reading the clone back ran beyond the bytes written");
        return false;
    }
    return true;
}

// Every field but structure, pair by pair in map order, and the references redirected.
void CopyData(const CloneMap& map)
{
    MemoryBlockStream stream(CloneTemporaryLabel);
    CloneMapRemapFunctor functor(map);
    RemapTransfer remap(CloneWriteFlags, true);
    remap.SetFunctor(&functor);
    for (const CloneMapPair& pair : map) {
        NativeObject* source = ObjectRef::Dereference(pair.sourceId);
        if (source == nullptr || pair.clone == nullptr)
            continue;
        // Entities and transforms carry nothing the structural copy has not already made.
        const TypeRecord* record = source->GetTypeRecord();
        if (record == &Entity::typeRecord || record == &Transform::typeRecord)
            continue;
        if (CopyThroughStream(*source, *pair.clone, stream))
            pair.clone->TransferRemap(remap);
    }
}

void AppendNameSuffix(NativeObject& clone, const NativeObject& source)
{
    clone.SetName(FormatString("%s%s", source.GetName(), CloneNameSuffix).c_str());
}

void SendChildrenChanged(Transform* parent)
{
    MessageData data;
    parent->SendMessage(TransformChildrenChangedMessage, &data);
}

// FinishClones, then the map's buffer freed.
NativeObject* FinishAndRelease(NativeObject* clone, CloneMap& map)
{
    NativeObject* result = FinishClones(clone, map);
    map.Release();
    return result;
}

}  // namespace

// ---- Cloning ------------------------------------------------------------------------------------

NativeObject* CloneObject(NativeObject* source, Transform* newParent, CloneMap& map)
{
    if (source == nullptr) {
        ReportAt("Cannot clone a null object", ReportMode::Error);
        return nullptr;
    }
    const int32_t sourceId = source->GetInstanceId();
    if (!CloneStructure(*source, newParent, map))
        return nullptr;
    map.Sort();
    CopyData(map);
    return map.Find(sourceId);
}

NativeObject* FinishClones(NativeObject* result, const CloneMap& map)
{
    LoadQueue queue;
    queue.Init(CloneTemporaryLabel);
    queue.Reserve(map.Size());
    int32_t entityId = 0;
    if (result != nullptr && result->IsDerivedFrom(Transform::typeRecord))
        entityId = NativeObject::InstanceIdOrZero(static_cast<Transform*>(result)->GetEntity());
    for (const CloneMapPair& pair : map) {
        pair.clone->SetHandlingFlags(0);
        queue.Add(pair.clone);
    }
    queue.AwakeAllOrdered(LoadMode::MadeByCode, false);
    queue.Release();
    // The awakening may have replaced the entity's transform.
    if (entityId != 0) {
        NativeObject* entity = ObjectRef::Dereference(entityId);
        result = entity != nullptr ? static_cast<Entity*>(entity)->GetTransform() : nullptr;
    }
    return result;
}

NativeObject* InstantiateObject(NativeObject* source)
{
    CloneMap map;
    NativeObject* clone = CloneObject(source, nullptr, map);
    if (clone == nullptr)
        return nullptr;
    AppendNameSuffix(*clone, *source);
    return FinishAndRelease(clone, map);
}

NativeObject* InstantiateObjectUnder(NativeObject* source, Transform* parent, uint32_t flags)
{
    CloneMap map;
    NativeObject* clone = CloneObject(source, parent, map);
    if (clone == nullptr)
        return nullptr;
    AppendNameSuffix(*clone, *source);
    if ((flags & 0xFFu) != 0)
        CopyWorldPose(source, clone);
    NativeObject* result = FinishAndRelease(clone, map);
    if (parent != nullptr)
        SendChildrenChanged(parent);
    return result;
}

NativeObject* InstantiateObjectAt(NativeObject* source, Transform* parent, const Vector3f& position,
                                  const Quaternionf& rotation)
{
    CloneMap map;
    NativeObject* clone = CloneObject(source, parent, map);
    if (clone == nullptr)
        return nullptr;
    AppendNameSuffix(*clone, *source);
    if (Transform* transform = GetTransformOfObject(clone)) {
        if (AnchoredTransform::IsAnchored(transform))
            transform->OnLoaded(LoadMode::InPlace);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
    }
    NativeObject* result = FinishAndRelease(clone, map);
    if (parent != nullptr)
        SendChildrenChanged(parent);
    return result;
}

void CopyWorldPose(NativeObject* from, NativeObject* to)
{
    Transform* fromTransform = GetTransformOfObject(from);
    Transform* toTransform = GetTransformOfObject(to);
    if (fromTransform == nullptr || toTransform == nullptr)
        return;
    // An anchored source hands its rectangle over as well: its world position and size are
    // taken before the pose moves and restored into the target's anchors afterwards.
    const bool anchored = AnchoredTransform::IsAnchored(fromTransform) && AnchoredTransform::IsAnchored(toTransform);
    AnchoredTransform::ReparentState saved{};
    if (anchored)
        saved = static_cast<AnchoredTransform*>(fromTransform)->SaveForReparent();
    Vector3f position;
    Quaternionf rotation;
    fromTransform->GetPositionAndRotation(position, rotation);
    const Matrix3x3 scale = fromTransform->GetWorldScaleMatrix();
    Transform::EnsureHierarchy(toTransform);
    const TransformNodeRef& node = toTransform->GetNodeRef();
    if (node.hierarchy != nullptr)
        TransformHierarchy::SetWorldPose(node.hierarchy, node.index, position, rotation, scale);
    if (anchored)
        static_cast<AnchoredTransform*>(toTransform)->RestoreAfterReparent(saved, false);
}
