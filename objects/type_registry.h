#pragma once
// TypeRegistry: every class of object (and the twelve non-object value types) registered by
// its TypeRecord, numbered so that "X derives from B" is one unsigned comparison.
//
// What it owns: the maps by persistent id and by name (DenseHashMap, buckets under label 6),
// the per-id range tables, the table of records by class index, the class callbacks and the
// placeholder records made for ids that no class registered. The registry object itself is
// under label 50, created by ObjectSystem::Startup and freed by ObjectSystem::Teardown.
//
// Life: classes register (RegisterCoreClasses, then the module static initialisers) before
// any object exists; Finalise numbers them depth first, children ordered by name, the
// NativeObject tree from 0 and the other roots after it. From then on class indices, ranges
// and derivation tests are valid. A class registered after Finalise, or beyond the 2047
// indices the object word can hold, stays unnumbered (UnsetClassIndex): it derives from
// nothing and ProduceObject refuses it.
//
// Threads and locks: registration, Finalise and the callback runs belong to the main thread
// during start-up and shut-down; lookups afterwards take no lock, the registry no longer
// changing. The one exception is the placeholder map, which loader threads fill at any time:
// placeholderLock (RWLock) guards it, and nothing else is taken while it is held.
//
// Derivation: class X derives from B exactly when (X.classIndex - B.classIndex), taken as
// an unsigned 32-bit number, is below B.descendantCount; an unnumbered B has count 0, so
// nothing derives from it.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "objects/type_record.h"

// {class index, descendant count} of one persistent id; {UnsetClassIndex, 0} when unset.
struct ClassRange {
    int32_t classIndex;
    int32_t descendantCount;
};

// The mode of TypeRegistry::FindByName.
enum class ClassNameMatch : int32_t {
    Exact = 0,
    IgnoreCase = 1,  // ASCII letter case
};

class TypeRegistry {
public:
    // Class indices fit 11 bits; 2047 marks an object whose class index is not set.
    static constexpr int32_t MaxClassCount = 2047;
    static constexpr int32_t ObjectIdCount = 365;  // object classes use ids 0 to 364
    static constexpr int32_t NonObjectIdFirst = 100000;
    static constexpr int32_t NonObjectIdCount = 12;  // non-object types use 100000 to 100011

    // ---- Life (ObjectSystem::Startup / Teardown) ----------------------------------------
    static void Create();
    static void Destroy();
    static bool Exists();

    // ---- Registration -----------------------------------------------------------------
    // Copies the descriptor's image into its record and enters the record by id and (unless
    // excluded) by name; a later record of the same id replaces the earlier one, reported.
    static void RegisterClass(const ClassDescriptor& descriptor);
    static void RegisterNonObjectType(int32_t persistentId, TypeRecord& record, const char* name,
                                      const char* classNamespace);
    // Numbers every registered class; called once, after all registrations.
    static void Finalise();

    // ---- Lookups (unknown ids and names answer null, "" or -1, unreported) ------------
    static const TypeRecord* FindByPersistentID(int32_t persistentId);
    // IgnoreCase walks every entry comparing without regard to ASCII case (first match in
    // bucket order); any other mode is an exact hashed lookup.
    static const TypeRecord* FindByName(const char* name, ClassNameMatch mode = ClassNameMatch::Exact);
    static const char* GetClassNameById(int32_t persistentId);
    static int32_t GetIdByName(const char* name);

    // Appends the ids (records) of the class and of every class derived from it, in class
    // index order, the class itself first; abstract ones are skipped with nonAbstractOnly 1.
    static void FindDerivedClassIds(int32_t persistentId, DynamicArray<int32_t>& out, int32_t nonAbstractOnly);
    static void FindDerivedRecords(const TypeRecord& record, DynamicArray<const TypeRecord*>& out,
                                   int32_t nonAbstractOnly);

    static bool IsDerivedFrom(uint32_t classIndex, const TypeRecord& base)
    {
        return classIndex - static_cast<uint32_t>(base.classIndex) < static_cast<uint32_t>(base.descendantCount);
    }
    // The same test on the range tables; false for an id outside them, unregistered or
    // excluded.
    static bool IsDerivedFromId(int32_t persistentId, int32_t basePersistentId);
    // The {class index, descendant count} of an id, or null outside the range tables.
    static const ClassRange* RangeOfId(int32_t persistentId);

    // Number of numbered classes, and the record with a class index (null beyond).
    static uint32_t ClassCount();
    static const TypeRecord* RecordByIndex(uint32_t classIndex);
    static uint32_t MaxPersistentId();

    // The placeholder record for an id no class registered: one per id, made on first
    // request, size -1, no base, no factory, no class index. Any thread.
    static const TypeRecord* GetPlaceholder(int32_t persistentId);
    // The record a stored class id names: none for -1, the placeholder for an id no class
    // registered (so that what the id stands for is kept).
    static const TypeRecord* RecordOfStoredClassId(int32_t classId);
    static constexpr const char* PlaceholderClassName = "MissingClass";

    static void SetClassFlag3(int32_t persistentId);

    // The class callbacks in increasing persistent id.
    static void RunInitialise();
    static void RunPostInitialise();
    static void RunCleanup();
};
