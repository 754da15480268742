/*
 * Runs one mark-and-sweep pass over the live objects, on a collector that lives on Collect's
 * stack. A record's position in records is the handle passed around: the root queue, the context's
 * stack and the candidate index all store positions. Gather must run first and the index be built
 * next, because AddRootById and MarkById find records only through it. Visit dispatches on the
 * class, and the references it follows come back through MarkById, which pushes more positions
 * until ProcessQueue runs dry. Unload then takes the records whose mark bit is still clear.
 */
#include "objects/unreferenced_object_collector.h"

#include <algorithm>
#include <iterator>

#include "core/log/report.h"
#include "core/startup/global_callbacks.h"
#include "core/threads/performance_counter.h"
#include "objects/asset_archive_manager_slots.h"
#include "objects/component.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/object_deletion_thread.h"
#include "objects/object_reference_visit_slots.h"
#include "objects/script_bridge_object_slots.h"
#include "objects/script_class_slots.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"

namespace {

constexpr int32_t EntityClassId = 1;
constexpr int32_t TransformClassId = 4;
constexpr int32_t AssetArchiveClassId = 142;
constexpr int32_t LoadedGlobalManagerSlots = 24;  // slots 0 to 23 come from the global managers file
// The hash map takes these two ids as its empty and deleted markers, so a lookup with either is
// turned away first in AddRootById and MarkById.
constexpr int32_t CandidateEmptyKey = -1;
constexpr int32_t CandidateDeletedKey = -2;
constexpr uint32_t NoRecord = 0xFFFFFFFFu;

constexpr int32_t LeafClasses[] = {27, 28, 43, 78, 84, 89, 115, 117, 142, 147, 149, 150, 158, 171, 187, 188};

// Indexed by persistent class id and kept between collections; a null entry sends Visit on to its
// script and generic cases.
ClassReferenceVisitor classVisitors[TypeRegistry::ObjectIdCount] = {};

int32_t PersistentClassIdOf(const NativeObject& object)
{
    const TypeRecord* record = TypeRegistry::RecordByIndex(object.GetClassIndex());
    if (record == nullptr)
        record = object.GetTypeRecord();
    return record != nullptr ? record->persistentId : 0;
}

NativeObject* Resolve(int32_t instanceId)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    return map != nullptr ? map->Find(instanceId) : nullptr;
}

uint32_t LiveCount()
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    return map != nullptr ? map->Size() : 0;
}

float Milliseconds(int64_t ticks) { return TicksToMilliseconds(ticks); }

void MarkByIdCallback(int32_t instanceId, void* context)
{
    UnreferencedObjectCollector::MarkById(instanceId, *static_cast<MarkingContext*>(context));
}

struct ScriptBatchData {
    MarkingContext* context;
};

void ScriptObjectsReported(void* const* scriptObjects, uint32_t count, void* userData)
{
    const auto nativeId = GetScriptBridgeObjectSlots().NativeIdOfScriptObject;
    if (nativeId == nullptr)
        return;
    MarkingContext& context = *static_cast<ScriptBatchData*>(userData)->context;
    for (uint32_t index = 0; index < count; ++index)
        context.MarkById(nativeId(scriptObjects[index]));
}

void MarkEntityOf(const NativeObject& object, MarkingContext& context)
{
    static_cast<const Component&>(object).MarkReferences(context);
}

}  // namespace

// ---- Set-up ------------------------------------------------------------------------------------

void UnreferencedObjectCollector::SetClassVisitor(int32_t classId, ClassReferenceVisitor visitor)
{
    if (classId >= 0 && classId < TypeRegistry::ObjectIdCount)
        classVisitors[classId] = visitor;
}

bool UnreferencedObjectCollector::IsLeafClass(int32_t classId)
{
    return std::find(std::begin(LeafClasses), std::end(LeafClasses), classId) != std::end(LeafClasses);
}

UnreferencedObjectCollector::UnreferencedObjectCollector() : records(LabelTempThread), rootQueue(Label68)
{
    candidateIndex.set_empty_key(CandidateEmptyKey);
    candidateIndex.set_deleted_key(CandidateDeletedKey);
}

// ---- Gather, roots, candidates -------------------------------------------------------------------

// Gathering and pruning share one walk of the map: nothing runs between them that could
// create or destroy objects, so each object's pointer is used while it is in hand and the
// records keep only its id. Removed objects (archives; entities and transforms made at run
// time) get no record at all.
void UnreferencedObjectCollector::Gather()
{
    // Taken before the walk, for two uses: it sizes the records, and Collect compares it with the
    // count after marking.
    liveCountAtStart = LiveCount();
    records.Reserve(liveCountAtStart);
    const InstanceIdMap* map = InstanceIdMap::Get();
    if (map == nullptr)
        return;
    // The component classes are tested as one run of class indices with a single unsigned
    // comparison. With first 10 and count 5, index 12 gives 2 and passes, while index 9 wraps to
    // 4294967295 and fails. With no range the count is 0 and nothing passes.
    const ClassRange* components = TypeRegistry::RangeOfId(Component::PersistentId);
    const uint32_t componentFirst = components != nullptr ? static_cast<uint32_t>(components->classIndex) : 0;
    const uint32_t componentCount = components != nullptr ? static_cast<uint32_t>(components->descendantCount) : 0;
    for (const auto& [instanceId, object] : map->Entries()) {
        const int32_t classId = PersistentClassIdOf(*object);
        const bool persistent = object->IsPersistent();
        const bool neverCollected = (object->GetHandlingFlags() & NativeObject::HandlingNeverCollected) != 0;
        // Without a record an id can neither be marked nor reach Unload, so skipping it here is
        // what keeps the object loaded.
        if (classId == AssetArchiveClassId)
            continue;
        bool root = neverCollected;
        if (!persistent) {
            if (classId == EntityClassId || classId == TransformClassId)
                continue;
            // Tested before the general component range, which would make any run-time behaviour a
            // root. One with no entity stays a plain candidate and goes unless something refers to
            // it.
            if (classId == ScriptBehaviourClassId)
                root = neverCollected || static_cast<const Component*>(object)->GetEntity() != nullptr;
            else if (object->GetClassIndex() - componentFirst < componentCount)
                root = true;
        }
        // The class id keeps the low 29 bits, and the mask stops it from touching the three flag
        // bits above: a persistent transform, class 4, becomes 0x40000004.
        uint32_t word = static_cast<uint32_t>(classId) & ObjectRecord::ClassIdMask;
        if (persistent)
            word |= ObjectRecord::Persistent;
        if (neverCollected)
            word |= ObjectRecord::NeverCollected;
        records.PushBack(ObjectRecord{instanceId, word});
        if (root)
            MarkRecord(rootQueue, records.Size() - 1);
    }
}

void UnreferencedObjectCollector::BuildCandidateIndex()
{
    // Records marked in Gather are left out: a lookup that misses them ends the same way as one
    // that finds a marked record. A record marked later keeps its entry and is told apart by its
    // bit.
    candidateIndex.resize(records.Size() * 2);
    for (uint32_t index = 0; index < records.Size(); ++index) {
        if (!records[index].IsMarked())
            candidateIndex[records[index].instanceId] = index;
    }
}

void UnreferencedObjectCollector::AddRootById(int32_t instanceId)
{
    // Same filter as in MarkById, but the record goes to the root queue, so this is of use only
    // before Collect sets rootsRemaining from the queue's size.
    if (instanceId == CandidateEmptyKey || instanceId == CandidateDeletedKey)
        return;
    auto found = candidateIndex.find(instanceId);
    if (found != candidateIndex.end() && found->second != NoRecord && !records[found->second].IsMarked())
        MarkRecord(rootQueue, found->second);
}

void UnreferencedObjectCollector::MarkRecord(DynamicArray<uint32_t>& into, uint32_t index)
{
    // The bit is set before the push and callers skip marked records, so a record is queued at
    // most once. This ends cycles: if A refers to B and B to A, visiting B finds A marked and
    // pushes nothing.
    records[index].word |= ObjectRecord::Marked;
    if (!IsLeafClass(records[index].ClassId()))
        into.PushBack(index);
}

void UnreferencedObjectCollector::MarkById(int32_t instanceId, MarkingContext& context)
{
    if (instanceId == 0 || instanceId == CandidateEmptyKey || instanceId == CandidateDeletedKey)
        return;
    UnreferencedObjectCollector& collector = context.collector;
    auto found = collector.candidateIndex.find(instanceId);
    // A miss means that the id has no record, or that Gather already marked it as a root.
    if (found == collector.candidateIndex.end() || found->second == NoRecord ||
        collector.records[found->second].IsMarked())
        return;
    collector.MarkRecord(context.stack, found->second);
}

// ---- Marking ---------------------------------------------------------------------------------------

void UnreferencedObjectCollector::Visit(uint32_t index, MarkingContext& context)
{
    // The cases below run in order and return, so a class visitor set for entities or transforms
    // is never called, while one set for script behaviours takes the place of the liveness walk.
    const ObjectRecord record = records[index];
    // The object is looked up again: one destroyed since the gather is skipped.
    NativeObject* object = Resolve(record.instanceId);
    if (object == nullptr)
        return;
    const bool persistent = (record.word & ObjectRecord::Persistent) != 0;
    const int32_t classId = record.ClassId();
    if (classId == EntityClassId) {
        if (persistent)
            static_cast<const Entity*>(object)->MarkReferences(context);
        return;
    }
    if (classId == TransformClassId) {
        const Transform* transform = static_cast<const Transform*>(object);
        if (persistent)
            MarkEntityOf(*object, context);
        // Links are followed both down and up, so reaching one transform keeps every transform
        // joined to it through recorded ones. They go on the stack rather than into a recursive
        // call, so a deep hierarchy uses no extra call depth.
        for (uint32_t child = 0; child < transform->GetChildCount(); ++child)
            context.MarkById(NativeObject::InstanceIdOrZero(transform->GetChild(child)));
        context.MarkById(NativeObject::InstanceIdOrZero(transform->GetParent()));
        return;
    }
    if (classId >= 0 && classId < TypeRegistry::ObjectIdCount && classVisitors[classId] != nullptr) {
        classVisitors[classId](*object, persistent, context);
        return;
    }
    const ScriptBehaviourObjectSlots& behaviours = GetScriptBehaviourObjectSlots();
    if (classId == ScriptBehaviourClassId && context.livenessWalk != nullptr) {
        if (persistent)
            MarkEntityOf(*object, context);
        if (behaviours.LivenessWalkFromBehaviour != nullptr)
            behaviours.LivenessWalkFromBehaviour(context.livenessWalk, static_cast<Component*>(object), &MarkByIdCallback,
                                             &context);
        return;
    }
    const ObjectReferenceVisitSlots& visit = GetObjectReferenceVisitSlots();
    if (context.referenceVisitor != nullptr && visit.Visit != nullptr)
        visit.Visit(context.referenceVisitor, *object);
}

void UnreferencedObjectCollector::ProcessQueue(MarkingContext& context)
{
    const int64_t start = ReadPerformanceCounter();
    for (;;) {
        // Claims roots from the end of the queue: with 3 queued, the calls yield 2, 1, 0 and then
        // -1, which ends the loop.
        const int32_t root = rootsRemaining.fetch_sub(1) - 1;
        if (root < 0)
            break;
        Visit(rootQueue[static_cast<uint32_t>(root)], context);
        ++context.rootsProcessed;
        // Everything newly reached from one root is finished before the next is taken. The entry
        // is popped before the visit, because Visit pushes onto the same stack.
        while (!context.stack.Empty()) {
            const uint32_t index = context.stack[context.stack.Size() - 1];
            context.stack.Resize(context.stack.Size() - 1);
            Visit(index, context);
        }
    }
    rootsRemaining.store(0);
    context.markingTime += static_cast<float>(TicksToNanoseconds(ReadPerformanceCounter() - start)) * 1e-9f;
}

// ---- Unloading ---------------------------------------------------------------------------------------

uint32_t UnreferencedObjectCollector::Unload()
{
    DynamicArray<int32_t> unloaded(Label68);
    DynamicArray<int32_t> behaviours(Label68);
    for (const ObjectRecord& record : records) {
        if (record.IsMarked())
            continue;
        unloaded.PushBack(record.instanceId);
        if (record.ClassId() == ScriptBehaviourClassId)
            behaviours.PushBack(record.instanceId);
    }
    // The hooks run before anything is queued for deletion, and each id is resolved again at its
    // turn, so a behaviour that is gone by then is skipped.
    const auto beforeUnload = GetScriptBehaviourObjectSlots().BeforeUnload;
    if (beforeUnload != nullptr) {
        for (const int32_t instanceId : behaviours) {
            if (NativeObject* behaviour = Resolve(instanceId))
                beforeUnload(static_cast<Component*>(behaviour));
        }
    }
    ObjectDeletionThread::QueueIds(unloaded.Data(), unloaded.Size());
    return unloaded.Size();
}

void UnreferencedObjectCollector::Collect()
{
    UnreferencedObjectCollector collector;
    const int64_t gatherStart = ReadPerformanceCounter();
    collector.Gather();
    const int64_t indexStart = ReadPerformanceCounter();
    collector.BuildCandidateIndex();
    const int64_t markStart = ReadPerformanceCounter();

    for (int32_t slot = 0; slot < LoadedGlobalManagerSlots; ++slot) {
        if (const NativeObject* manager = GetGlobalManager(slot))
            collector.AddRootById(manager->GetInstanceId());
    }
    if (const auto collectHeld = GetAssetArchiveManagerSlots().CollectHeldObjects) {
        DynamicArray<int32_t> held(LabelTempThread);
        collectHeld(held);
        for (const int32_t instanceId : held)
            collector.AddRootById(instanceId);
    }
    // From here on new marks have to go through the context's stack: a root queued later would lie
    // beyond the count and never be claimed.
    collector.rootsRemaining.store(static_cast<int32_t>(collector.rootQueue.Size()));

    MarkingContext context(collector);
    context.stack.Reserve(collector.records.Size());
    const ObjectReferenceVisitSlots& visit = GetObjectReferenceVisitSlots();
    if (visit.Begin != nullptr)
        context.referenceVisitor = visit.Begin(&MarkByIdCallback, &context);
    const ScriptBridgeObjectSlots& bridge = GetScriptBridgeObjectSlots();
    ScriptBatchData batchData{&context};
    if (bridge.LivenessWalkBegin != nullptr)
        context.livenessWalk = bridge.LivenessWalkBegin(collector.records.Size(), &ScriptObjectsReported, &batchData);

    GlobalCallbacks::Get().Invoke<GlobalList::UnreferencedObjectMarking>(&context);
    // Marks made here and by the listeners wait on the stack and are visited right after the first
    // queued root.
    if (context.livenessWalk != nullptr && bridge.LivenessWalkFromRoots != nullptr)
        bridge.LivenessWalkFromRoots(context.livenessWalk);
    collector.ProcessQueue(context);
    if (context.livenessWalk != nullptr && bridge.LivenessWalkEnd != nullptr)
        bridge.LivenessWalkEnd(context.livenessWalk);
    if (context.referenceVisitor != nullptr && visit.End != nullptr)
        visit.End(context.referenceVisitor);
    context.stack.ClearAndFree();
    // Compared before Unload, whose own deletions would otherwise change the count.
    if (LiveCount() != collector.liveCountAtStart)
        ReportAt("Objects were created or destroyed while unreferenced objects were being collected", ReportMode::Error);

    const int64_t unloadStart = ReadPerformanceCounter();
    collector.Unload();
    const int64_t end = ReadPerformanceCounter();

    // Subtracted as signed numbers, so growth shows as a negative figure: 100 at the start and 103
    // now prints -3 instead of a huge value.
    const uint32_t liveNow = LiveCount();
    LogInfo("Unloaded %d unreferenced objects; %u objects are loaded",
            static_cast<int32_t>(collector.liveCountAtStart) - static_cast<int32_t>(liveNow), liveNow);
    LogInfo("Unreferenced-object collection took %.3f ms: gathering %.3f ms, candidate index %.3f ms, marking %.3f ms, "
            "unloading %.3f ms",
            Milliseconds(end - gatherStart), Milliseconds(indexStart - gatherStart), Milliseconds(markStart - indexStart),
            Milliseconds(unloadStart - markStart), Milliseconds(end - unloadStart));
}
