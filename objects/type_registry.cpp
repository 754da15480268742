/*
 * Keeps one shared table of class records and turns their base pointers into contiguous index
 * ranges, so that a derivation test needs no walk up the bases. Registration fills a record and
 * enters it by id, by name and, when it has callbacks, in a slot numbered by its id. Finalise then
 * builds a temporary tree from the base pointers, numbers it depth first and copies the results
 * into the tables that the range and index lookups read. The order is Create, registrations,
 * Finalise, lookups, Destroy. Placeholders live apart from registered classes, in a map of their
 * own behind a lock, and take no part in numbering.
 */
#include "objects/type_registry.h"

#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "core/text/string_utilities.h"
#include "objects/type_registry_internal.h"

namespace {

// A duplicate persistent id is reported as an error that names both classes.
constexpr uint32_t DuplicateClassReportMode = 0x8011;

// Markers held in classIndex while Finalise builds its tree (node indices are >= 0).
constexpr int32_t VisitingMark = -3;
// Both markers differ from UnsetClassIndex, which Add takes to mean that a record has not been
// visited yet.
constexpr int32_t OrphanMark = -2;

// Null before Create and after Destroy; the public functions test it before they reach into the
// state.
TypeRegistryState* registry = nullptr;

// The pointer comparison matters as much as the id. A record that was never registered still holds
// persistentId 0 and would find the class of id 0, and a record replaced by a later registration
// of its id would find its successor.
bool IsRegistered(const TypeRecord* record)
{
    auto found = registry->byId.find(record->persistentId);
    return found != registry->byId.end() && found->second == record;
}

// Id -1 is the maps' empty key; its placeholder cannot live in the map.
const TypeRecord* PlaceholderForEmptyKey()
{
    // A local static is initialised once even when several threads arrive together, which
    // GetPlaceholder needs because this path takes no lock.
    static const TypeRecord record = [] {
        TypeRecord placeholder;
        placeholder.name = TypeRegistry::PlaceholderClassName;
        placeholder.classNamespace = "";
        placeholder.persistentId = TypeRegistryState::EmptyIdKey;
        placeholder.size = -1;
        return placeholder;
    }();
    return &record;
}

// ---- Finalise: the temporary class tree ---------------------------------------------------

struct ClassNode {
    // Links are node indices, with -1 as the end of a list, rather than pointers, because the
    // array may move its elements as it grows.
    TypeRecord* record;
    int32_t firstChild;
    int32_t nextSibling;
    uint8_t walked;
};

// While the tree is being built, a record's classIndex serves as its visit state: UnsetClassIndex
// for not seen, VisitingMark while its bases are being placed, OrphanMark for given up, and 0 or
// more for its node index. Finalise must reset the field before the first Add and again before
// NumberAll.
class ClassTree {
public:
    ClassTree() : nodes(LabelTempThread) {}

    // The node of a record, adding it (after its base) when it has none; -1 when the record
    // or one of its bases cannot be placed (a base that is not registered, a cycle).
    int32_t Add(TypeRecord* record)
    {
        if (record->classIndex >= 0)
            return record->classIndex;
        // An orphan was reported when it was first marked, so later visits, direct or through
        // derived classes, fail silently.
        if (record->classIndex == OrphanMark)
            return -1;
        // Meeting the mark again means the chain of bases came back to a record still being
        // placed. With A deriving from B and B from A, Add(A) marks A, Add(B) marks B, and the
        // second Add(A) lands here; the -1 then makes B and A orphans as the calls return.
        if (record->classIndex == VisitingMark) {
            ReportAt(FormatString("Class '%s' (id %d) derives from itself; it gets no class index", record->name,
                                  record->persistentId)
                         .c_str(),
                     ReportMode::Error);
            record->classIndex = OrphanMark;
            return -1;
        }
        int32_t parent = -1;
        if (record->base != nullptr) {
            // The const has to go because Add writes markers and node indices into the base as
            // well. Nothing is written to it until IsRegistered has confirmed that it is one of
            // the registry's records.
            TypeRecord* base = const_cast<TypeRecord*>(record->base);
            if (!IsRegistered(base)) {
                ReportAt(FormatString("Class '%s' (id %d) derives from a class that is not registered; it gets no "
                                      "class index",
                                      record->name, record->persistentId)
                             .c_str(),
                         ReportMode::Error);
                record->classIndex = OrphanMark;
                return -1;
            }
            // The mark must be set before the recursion; without it a cycle of bases would recurse
            // without end.
            record->classIndex = VisitingMark;
            parent = Add(base);
            // Failure passes down the chain: a class whose base cannot be placed is not placed
            // either, and only the record where the trouble was found is reported.
            if (parent < 0) {
                record->classIndex = OrphanMark;
                return -1;
            }
        }
        // The base already has its node by now, so a parent's index is lower than its child's. The
        // push also has to come before any link pointer is taken into the array, since growth
        // could leave that pointer dangling.
        const auto index = static_cast<int32_t>(nodes.Size());
        nodes.PushBack(ClassNode{record, -1, -1, 0});
        record->classIndex = index;
        if (parent >= 0) {
            // Children stand in ascending byte order of their names.
            int32_t* link = &nodes[static_cast<uint32_t>(parent)].firstChild;
            // Walks the link fields themselves, so inserting at the head and in the middle are the
            // same operation. With children "Camera" and "Light", adding "Halo" passes Camera and
            // stops at the link to Light; Halo then points to Light and Camera to Halo.
            while (*link != -1 && std::strcmp(nodes[static_cast<uint32_t>(*link)].record->name, record->name) < 0)
                link = &nodes[static_cast<uint32_t>(*link)].nextSibling;
            nodes[static_cast<uint32_t>(index)].nextSibling = *link;
            *link = index;
        }
        return index;
    }

    // Numbers every unwalked root in node order (bases precede their children there, and
    // NativeObject, added first, is node 0). Answers the number of classes numbered.
    void NumberAll(uint32_t& numbered, uint32_t& leftOver)
    {
        // The walked flag keeps a class past the limit from being counted twice, as its classIndex
        // is still unset after its visit. A class whose base is excluded is not reached through
        // that base, so it is numbered here as the start of a range of its own.
        for (uint32_t index = 0; index < nodes.Size(); ++index) {
            const ClassNode& node = nodes[index];
            if (!node.walked && !node.record->isExcluded && node.record->classIndex == UnsetClassIndex)
                Number(index, numbered, leftOver);
        }
    }

    void Clear() { nodes.ClearAndFree(); }

private:
    // Depth first: the class takes the next index, then its children in order. Classes
    // past the limit stay unnumbered; DFS order puts all of them after the last numbered.
    int32_t Number(uint32_t index, uint32_t& next, uint32_t& leftOver)
    {
        // Taking the index before visiting the children is what makes a subtree contiguous. If A
        // has children B and C, and B has child D, the indices are A 0, B 1, D 2, C 3 and the
        // counts 4, 2, 1, 1; B's range is then 1 to 2, which holds D and not C.
        nodes[index].walked = 1;
        TypeRecord* record = nodes[index].record;
        int32_t count = 0;
        // Indices run from 0 to 2046. Past that the walk still goes on, so that each remaining
        // class is counted in leftOver.
        if (next < static_cast<uint32_t>(TypeRegistry::MaxClassCount)) {
            record->classIndex = static_cast<int32_t>(next++);
            count = 1;
        } else {
            ++leftOver;
        }
        for (int32_t child = nodes[index].firstChild; child != -1; child = nodes[static_cast<uint32_t>(child)].nextSibling) {
            if (!nodes[static_cast<uint32_t>(child)].record->isExcluded)
                count += Number(static_cast<uint32_t>(child), next, leftOver);
        }
        // Counts only classes that received an index, so a range never reaches past the last
        // numbered class, and a class past the limit gets 0.
        record->descendantCount = count;
        return count;
    }

    DynamicArray<ClassNode> nodes;
};

// Visits the record itself and then its descendants by scanning its index range. The registry must
// exist, because it is used here without a test; callers check first.
template <class Visit>
void ForEachDerived(const TypeRecord& record, int32_t nonAbstractOnly, Visit visit)
{
    if (!record.HasClassIndex())
        return;
    const auto first = static_cast<uint32_t>(record.classIndex);
    const auto last = first + static_cast<uint32_t>(record.descendantCount);
    // The second bound keeps the scan within the numbered part of the table, whatever range the
    // caller's record carries.
    for (uint32_t index = first; index < last && index < registry->numberedClassCount; ++index) {
        const TypeRecord* derived = registry->recordsByIndex[index];
        // Filtering happens for the value 1 exactly; any other value lets abstract classes
        // through.
        if (derived == nullptr || (nonAbstractOnly == 1 && derived->isAbstract))
            continue;
        visit(derived);
    }
}

enum class CallbackKind { Initialise, PostInitialise, Cleanup };

// Slots are numbered by persistent id, so callbacks run in increasing id order. An entry that a
// callback registers at a higher id still runs in this pass; one at a lower id does not.
void RunCallbacks(CallbackKind kind)
{
    if (registry == nullptr)
        return;
    // The count is read again before each step: a callback may register further entries.
    for (size_t index = 0; index < registry->callbacks.size(); ++index) {
        const ClassCallbacks& entry = registry->callbacks[index];
        // The function pointer is copied out before the call and entry is not touched afterwards,
        // because a registration made inside the callback may resize the array and invalidate the
        // reference.
        ClassCallback callback = kind == CallbackKind::Initialise       ? entry.initialise
                                 : kind == CallbackKind::PostInitialise ? entry.postInitialise
                                                                        : entry.cleanup;
        if (callback != nullptr)
            callback();
    }
}

}  // namespace

NativeObject* ReturnZero(MemoryLabel, CreateMode) { return nullptr; }

// ---- State -------------------------------------------------------------------------------

TypeRegistryState::TypeRegistryState()
{
    // The empty key marks a free bucket, so it must be set before the first insertion and cannot
    // be used by an entry. RegisterClass therefore refuses null names and id -1.
    byName.set_empty_key(nullptr);
    byId.set_empty_key(EmptyIdKey);
    placeholders.set_empty_key(EmptyIdKey);
}

// Registered records are left alone, since they belong to whoever registered them. The placeholder
// of id -1 is a local static outside the map and is not deleted either.
TypeRegistryState::~TypeRegistryState()
{
    // The registry owns its placeholders; nothing refers to them once the objects are gone.
    for (auto& entry : placeholders)
        DeleteLabelled(entry.second, LabelTypeRecords);
}

TypeRegistryState* GetTypeRegistryState() { return registry; }

// A second call keeps the existing registry and its registrations.
void TypeRegistry::Create()
{
    if (registry == nullptr)
        registry = NewLabelled<TypeRegistryState>(LabelTypeRecords);
}

// Placeholder pointers handed out earlier become invalid here, apart from the one for id -1.
// Registered records survive and keep their last class index, so HasClassIndex can still answer
// true for them.
void TypeRegistry::Destroy()
{
    DeleteLabelled(registry, LabelTypeRecords);
    registry = nullptr;
}

bool TypeRegistry::Exists() { return registry != nullptr; }

// ---- Registration ------------------------------------------------------------------------

void TypeRegistry::RegisterClass(const ClassDescriptor& descriptor)
{
    // Refusal comes before the first write, so a rejected descriptor leaves its record and the
    // maps as they were.
    if (registry == nullptr || descriptor.record == nullptr || descriptor.name == nullptr) {
        ReportAt(FormatString("Class '%s' cannot be registered: %s",
                              descriptor.name != nullptr ? descriptor.name : "(unnamed)",
                              registry == nullptr ? "the type registry does not exist" : "the descriptor is incomplete")
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    const int32_t id = descriptor.persistentId;
    if (id == TypeRegistryState::EmptyIdKey) {
        ReportAt(FormatString("Class '%s' cannot use the persistent id -1", descriptor.name).c_str(), ReportMode::Error);
        return;
    }

    // 1. Duplicate check; the later registration wins.
    auto existing = registry->byId.find(id);
    // The report must precede the copy below: when the same record is registered again,
    // existing->second is that record, and its old name would already be overwritten.
    if (existing != registry->byId.end()) {
        ReportAt(FormatString("Persistent class id %d is registered twice: '%s' replaces '%s'", id, descriptor.name,
                              existing->second->name)
                     .c_str(),
                 DuplicateClassReportMode);
    }

    // 2. The image into the class's static record.
    TypeRecord& record = *descriptor.record;
    record.base = descriptor.base;
    record.factory = descriptor.factory;
    record.name = descriptor.name;
    record.classNamespace = descriptor.classNamespace != nullptr ? descriptor.classNamespace : "";
    record.persistentId = id;
    record.size = descriptor.size;
    // A registered record starts unnumbered, even if it had an index before. With a count of 0,
    // derivation tests against it fail until Finalise runs.
    record.classIndex = UnsetClassIndex;
    record.descendantCount = 0;
    record.isAbstract = (descriptor.flags & ClassFlagAbstract) != 0 ? 1 : 0;
    record.classFlag2 = (descriptor.flags & ClassFlagFlag2) != 0 ? 1 : 0;
    // Not taken from the descriptor, so SetClassFlag3 has an effect only when called after the
    // class is registered.
    record.classFlag3 = 0;
    record.isExcluded = descriptor.isExcluded;

    // 3. and 4.
    registry->byId[id] = &record;
    if (static_cast<uint32_t>(id) > registry->maxPersistentId)
        registry->maxPersistentId = static_cast<uint32_t>(id);

    // 5. Callbacks, indexed by id.
    if (descriptor.initialise != nullptr || descriptor.postInitialise != nullptr || descriptor.cleanup != nullptr) {
        if (id < 0) {
            ReportAt(FormatString("Class '%s' has the negative id %d; its callbacks are not kept", descriptor.name, id)
                         .c_str(),
                     ReportMode::Error);
        } else {
            // The array grows just far enough for this id and the gap is filled with null
            // callbacks, which RunCallbacks skips. Registering id 5 into an empty array makes six
            // entries, of which 0 to 4 are empty.
            const auto index = static_cast<size_t>(id);
            if (registry->callbacks.size() < index + 1)
                registry->callbacks.resize(index + 1, ClassCallbacks{});
            registry->callbacks[index] = ClassCallbacks{descriptor.initialise, descriptor.postInitialise, descriptor.cleanup};
        }
    }

    // 6.
    if (!record.isExcluded)
        registry->byName[record.name] = &record;
}

// Base, factory, size and flags keep the descriptor's defaults, so the type becomes a root without
// a factory, and Finalise numbers it as a tree of one class. The registry keeps the record's
// address, so the record must outlive it.
void TypeRegistry::RegisterNonObjectType(int32_t persistentId, TypeRecord& record, const char* name,
                                         const char* classNamespace)
{
    ClassDescriptor descriptor;
    descriptor.name = name;
    descriptor.classNamespace = classNamespace;
    descriptor.persistentId = persistentId;
    descriptor.record = &record;
    RegisterClass(descriptor);
}

void TypeRegistry::Finalise()
{
    if (registry == nullptr)
        return;
    // Add reads classIndex as visit state, so values left by an earlier numbering would be
    // mistaken for node indices.
    for (auto& entry : registry->byId) {
        entry.second->classIndex = UnsetClassIndex;
        entry.second->descendantCount = 0;
    }

    // 1. The tree, NativeObject first.
    ClassTree tree;
    // Placing id 0 first makes it node 0, and NumberAll then starts its tree at class index 0.
    auto root = registry->byId.find(0);
    if (root != registry->byId.end() && !root->second->isExcluded)
        tree.Add(root->second);
    // The map is walked in bucket order, so a derived class may come up before its base; Add then
    // places the base first, and the base's own turn finds it already done.
    for (auto& entry : registry->byId) {
        if (!entry.second->isExcluded)
            tree.Add(entry.second);
    }

    // 2. The node markers go; 3. the roots are numbered in node order.
    for (auto& entry : registry->byId)
        entry.second->classIndex = UnsetClassIndex;
    uint32_t numbered = 0;
    uint32_t leftOver = 0;
    // Relies on the loop above: NumberAll skips a record whose classIndex is not UnsetClassIndex,
    // so leftover node indices would keep classes from being numbered.
    tree.NumberAll(numbered, leftOver);
    tree.Clear();
    // With 2050 placeable classes, 2047 are numbered and the report gives 2050, 2047 and 3.
    // Orphans are in neither count, having been reported by Add.
    if (leftOver != 0) {
        ReportAt(FormatString("%u classes are registered but class indices number at most %d; %u classes are left "
                              "without a class index and cannot be created",
                              numbered + leftOver, MaxClassCount, leftOver)
                     .c_str(),
                 ReportMode::Error);
    }

    // 4. and 5.
    registry->numberedClassCount = numbered;
    for (TypeRecord*& slot : registry->recordsByIndex)
        slot = nullptr;
    // Ids without a class, and excluded ones, keep this value. Its count of 0 means that nothing
    // derives from them.
    constexpr ClassRange unset{UnsetClassIndex, 0};
    registry->rangeById.Resize(ObjectIdCount);
    for (ClassRange& range : registry->rangeById)
        range = unset;
    registry->rangeByNonObjectId.Resize(NonObjectIdCount);
    for (ClassRange& range : registry->rangeByNonObjectId)
        range = unset;
    for (auto& entry : registry->byId) {
        TypeRecord* record = entry.second;
        if (record->isExcluded)
            continue;
        const ClassRange range{record->classIndex, record->descendantCount};
        const int32_t id = record->persistentId;
        // Id 100003 goes to slot 3 of the second table. An id outside both spans, such as 365,
        // gets no range, yet its class can still hold a class index and be found through
        // RecordByIndex.
        if (id >= 0 && id < ObjectIdCount)
            registry->rangeById[static_cast<uint32_t>(id)] = range;
        else if (id >= NonObjectIdFirst && id < NonObjectIdFirst + NonObjectIdCount)
            registry->rangeByNonObjectId[static_cast<uint32_t>(id - NonObjectIdFirst)] = range;
        if (record->HasClassIndex())
            registry->recordsByIndex[record->classIndex] = record;
    }
}

// ---- Lookups -----------------------------------------------------------------------------

const TypeRecord* TypeRegistry::FindByPersistentID(int32_t persistentId)
{
    if (registry == nullptr)
        return nullptr;
    auto found = registry->byId.find(persistentId);
    return found != registry->byId.end() ? found->second : nullptr;
}

const TypeRecord* TypeRegistry::FindByName(const char* name, ClassNameMatch mode)
{
    if (registry == nullptr || name == nullptr)
        return nullptr;
    if (mode == ClassNameMatch::IgnoreCase) {
        for (auto& entry : registry->byName) {
            if (StringCompareNoCase(entry.first, name) == 0)
                return entry.second;
        }
        return nullptr;
    }
    // The hash and the comparison work on the characters, so the caller's string need not be the
    // pointer that was registered.
    auto found = registry->byName.find(name);
    return found != registry->byName.end() ? found->second : nullptr;
}

const char* TypeRegistry::GetClassNameById(int32_t persistentId)
{
    const TypeRecord* record = FindByPersistentID(persistentId);
    return record != nullptr ? record->name : "";
}

// The answer -1 cannot be confused with a real id, as RegisterClass refuses it. An excluded class
// also gives -1 here, although GetClassNameById still answers its name.
int32_t TypeRegistry::GetIdByName(const char* name)
{
    const TypeRecord* record = FindByName(name, ClassNameMatch::Exact);
    return record != nullptr ? record->persistentId : -1;
}

void TypeRegistry::FindDerivedClassIds(int32_t persistentId, DynamicArray<int32_t>& out, int32_t nonAbstractOnly)
{
    const TypeRecord* record = FindByPersistentID(persistentId);
    if (record == nullptr)
        return;
    // The count is an upper bound when abstract classes are skipped. Entries already in the array
    // are kept.
    out.Reserve(out.Size() + static_cast<uint32_t>(record->descendantCount));
    ForEachDerived(*record, nonAbstractOnly, [&](const TypeRecord* derived) { out.PushBack(derived->persistentId); });
}

void TypeRegistry::FindDerivedRecords(const TypeRecord& record, DynamicArray<const TypeRecord*>& out,
                                      int32_t nonAbstractOnly)
{
    // Needed because the caller supplies the record, so no earlier lookup has shown that the
    // registry exists.
    if (registry == nullptr)
        return;
    out.Reserve(out.Size() + static_cast<uint32_t>(record.descendantCount));
    ForEachDerived(record, nonAbstractOnly, [&](const TypeRecord* derived) { out.PushBack(derived); });
}

// The result points into a table that Finalise refills and Destroy frees, so it should not be kept
// across either call.
const ClassRange* TypeRegistry::RangeOfId(int32_t persistentId)
{
    if (registry == nullptr)
        return nullptr;
    if (persistentId >= 0 && static_cast<uint32_t>(persistentId) < registry->rangeById.Size())
        return &registry->rangeById[static_cast<uint32_t>(persistentId)];
    const int32_t nonObjectIndex = persistentId - NonObjectIdFirst;
    if (persistentId >= NonObjectIdFirst && static_cast<uint32_t>(nonObjectIndex) < registry->rangeByNonObjectId.Size())
        return &registry->rangeByNonObjectId[static_cast<uint32_t>(nonObjectIndex)];
    return nullptr;
}

bool TypeRegistry::IsDerivedFromId(int32_t persistentId, int32_t basePersistentId)
{
    const ClassRange* derived = RangeOfId(persistentId);
    const ClassRange* base = RangeOfId(basePersistentId);
    if (derived == nullptr || base == nullptr)
        return false;
    // For a base at index 10 with count 4, index 12 gives 2 and passes, 14 gives 4 and fails, and
    // 9 wraps to 4294967295 and fails. An unset index, 0x80000000, stays far above any count after
    // the subtraction.
    return static_cast<uint32_t>(derived->classIndex) - static_cast<uint32_t>(base->classIndex) <
           static_cast<uint32_t>(base->descendantCount);
}

uint32_t TypeRegistry::ClassCount() { return registry != nullptr ? registry->numberedClassCount : 0; }

const TypeRecord* TypeRegistry::RecordByIndex(uint32_t classIndex)
{
    if (registry == nullptr || classIndex >= registry->numberedClassCount)
        return nullptr;
    return registry->recordsByIndex[classIndex];
}

uint32_t TypeRegistry::MaxPersistentId() { return registry != nullptr ? registry->maxPersistentId : 0; }

// ---- Placeholders ------------------------------------------------------------------------

const TypeRecord* TypeRegistry::GetPlaceholder(int32_t persistentId)
{
    if (registry == nullptr)
        return nullptr;
    if (persistentId == TypeRegistryState::EmptyIdKey)
        return PlaceholderForEmptyKey();
    {
        // The enclosing braces release the read lock before the write lock is requested; a thread
        // still holding its own read lock would wait on itself.
        RWLockReadScope reading(registry->placeholderLock);
        auto found = registry->placeholders.find(persistentId);
        if (found != registry->placeholders.end())
            return found->second;
    }
    RWLockWriteScope writing(registry->placeholderLock);
    TypeRecord* fresh = NewLabelled<TypeRecord>(LabelTypeRecords);
    fresh->name = PlaceholderClassName;
    fresh->classNamespace = "";
    fresh->persistentId = persistentId;
    fresh->size = -1;
    // Another thread may have made one meanwhile; its record is the one kept.
    auto inserted = registry->placeholders.insert(TypeRegistryState::ByIdMap::value_type(persistentId, fresh));
    // When the id is already present, insert changes nothing and answers the existing entry, so
    // the unused record is freed here.
    if (!inserted.second)
        DeleteLabelled(fresh, LabelTypeRecords);
    // Right in both cases, and it gives every thread the same pointer for the same id.
    return inserted.first->second;
}

const TypeRecord* TypeRegistry::RecordOfStoredClassId(int32_t classId)
{
    // Tested before the lookup because GetPlaceholder would otherwise supply a record for -1, and
    // here that value means no class.
    if (classId == -1)
        return nullptr;
    const TypeRecord* type = FindByPersistentID(classId);
    return type != nullptr ? type : GetPlaceholder(classId);
}

// An unknown id is ignored without a report. Finalise leaves the flag alone, but registering the
// class again clears it.
void TypeRegistry::SetClassFlag3(int32_t persistentId)
{
    if (registry == nullptr)
        return;
    auto found = registry->byId.find(persistentId);
    if (found != registry->byId.end())
        found->second->classFlag3 = 1;
}

// ---- Callbacks ---------------------------------------------------------------------------

void TypeRegistry::RunInitialise() { RunCallbacks(CallbackKind::Initialise); }
void TypeRegistry::RunPostInitialise() { RunCallbacks(CallbackKind::PostInitialise); }
// Cleanup runs in the same increasing id order as initialisation, not in reverse. It must come
// before Destroy, after which it does nothing.
void TypeRegistry::RunCleanup() { RunCallbacks(CallbackKind::Cleanup); }
