#pragma once
// UnreferencedObjectCollector: finds every live object that nothing reachable refers to any
// more and unloads it through the object deletion thread.
//
// Mark: the roots are everything attached to entities made at run time (their components),
// objects with handling flag 32, the global managers, the objects loaded archives hold, what
// the listeners of GlobalCallbacks list 7 mark, and (with a script runtime) the objects that
// script objects stand for. Marking follows references: entities and transforms by their
// fields, classes with a visitor of their own (SetClassVisitor) through it, script
// behaviours through the script runtime, and every other class through the generic
// reference walk (objects/object_reference_visit_slots.h). Leaf classes (textures, meshes,
// archives...) are marked but never scanned.
//
// Sweep: every candidate left unmarked is queued for destruction by instance id. Records
// keep instance ids, not pointers, and every visit and unload resolves the id again, so an
// object destroyed during marking is skipped safely; objects created or destroyed during
// marking are reported once (mode 1) and the collection goes on.
//
// Archives (142) are never unloaded, and entities and transforms made at run time never are.
// Runs on the main thread; nothing persists between collections.

#include <atomic>
#include <cstdint>

#include "core/containers/dense_hash_map.h"
#include "core/containers/dynamic_array.h"
#include "core/hash/integer_hash.h"

class NativeObject;
class MarkingContext;

// One candidate: its instance id and the word below.
struct ObjectRecord {
    static constexpr uint32_t ClassIdMask = 0x1FFFFFFFu;  // the persistent class id
    static constexpr uint32_t Marked = 0x20000000u;
    static constexpr uint32_t Persistent = 0x40000000u;
    static constexpr uint32_t NeverCollected = 0x80000000u;  // handling flag 32: always a root

    int32_t instanceId;
    uint32_t word;

    int32_t ClassId() const { return static_cast<int32_t>(word & ClassIdMask); }
    bool IsMarked() const { return (word & Marked) != 0; }
};

// A class's own visitor: marks what the object refers to (persistent: the object store
// knows it as part of a file, so it also marks its entity).
using ClassReferenceVisitor = void (*)(NativeObject& object, bool persistent, MarkingContext& context);

class UnreferencedObjectCollector {
public:
    // One whole collection (the application runtime's unload request).
    static void Collect();
    // Marks the candidate of the id when it is one and not yet marked, and queues it for a
    // visit unless its class is a leaf class.
    static void MarkById(int32_t instanceId, MarkingContext& context);
    // Installs (or, with null, removes) the visitor of a persistent class id.
    static void SetClassVisitor(int32_t classId, ClassReferenceVisitor visitor);
    static bool IsLeafClass(int32_t classId);

private:
    friend class MarkingContext;

    UnreferencedObjectCollector();
    void Gather();
    void BuildCandidateIndex();
    void AddRootById(int32_t instanceId);
    void MarkRecord(DynamicArray<uint32_t>& into, uint32_t index);
    void ProcessQueue(MarkingContext& context);
    void Visit(uint32_t index, MarkingContext& context);
    uint32_t Unload();

    DynamicArray<ObjectRecord> records;
    DynamicArray<uint32_t> rootQueue;
    std::atomic<int32_t> rootsRemaining{0};
    DenseHashMap<int32_t, uint32_t, IntegerHash, LabelTempThread> candidateIndex;
    uint32_t liveCountAtStart = 0;
};

// What a visit marks through: the collector, the stack of records still to visit, the
// script runtime's liveness walk (null without one) and the generic reference visitor.
class MarkingContext {
public:
    void MarkById(int32_t instanceId) { UnreferencedObjectCollector::MarkById(instanceId, *this); }
    uint32_t RootsProcessed() const { return rootsProcessed; }
    float MarkingSeconds() const { return markingTime; }

private:
    friend class UnreferencedObjectCollector;
    explicit MarkingContext(UnreferencedObjectCollector& owner) : collector(owner), stack(Label68) {}

    void* livenessWalk = nullptr;
    UnreferencedObjectCollector& collector;
    DynamicArray<uint32_t> stack;
    uint32_t rootsProcessed = 0;
    float markingTime = 0;
    void* referenceVisitor = nullptr;
};
