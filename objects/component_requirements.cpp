/*
 * Turns three constant tables into lookups by class id and answers from them whether a component
 * may join an entity or a list of pending additions. All lookups go through Filled, which builds
 * the shared relations on first use and spreads requirements and conflicts down the class tree.
 * The entity and pending-list checks then compare class ranges or ancestry, so a conflict with a
 * class also covers classes derived from it. The registry must therefore know the classes before
 * the first query.
 */
#include "objects/component_requirements.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <utility>

#include "core/memory/labelled_new.h"
#include "objects/entity.h"
#include "objects/type_registry.h"

namespace {

using RelationMap = std::map<int32_t, ClassIdList, std::less<int32_t>,
                             StlAllocator<std::pair<const int32_t, ClassIdList>, LabelNewDelete>>;
using ClassIdSet = std::set<int32_t, std::less<int32_t>, StlAllocator<int32_t, LabelNewDelete>>;

struct Relations {
    RelationMap requirements;
    RelationMap conflicts;
    ClassIdSet multipleAllowed;
};

// Null until the first query and again after Destroy, which is what makes Filled build the
// relations anew.
Relations* relations = nullptr;

// ---- The table ------------------------------------------------------------------------------

struct Rule {
    // The side this id takes depends on the table: in RequiredBy it is the class being required,
    // in ConflictsWith the class that owns the conflicts.
    int32_t base;
    std::initializer_list<int32_t> others;
};

// Each rule: a required class, then the classes that require it.
const Rule RequiredBy[] = {
    {4, {12, 15, 20, 25, 33, 50, 53, 54, 56, 76, 81, 82, 102, 108, 122, 133, 167, 183, 198, 199, 212, 230}},
    {20, {92, 124}},
    {23, {102}},
    {50, {230, 247}},
    {54, {57, 75}},
    {137, {183}},
    {180, {164, 165, 166, 168, 169, 170}},
    {224, {223}},
};

// Each rule: a class, then the classes it conflicts with.
const Rule ConflictsWith[] = {
    {33, {102, 212}},      {102, {33}},           {212, {23, 33}},       {23, {212}},
    {54, {50, 53, 230}},   {56, {50, 53, 230}},   {57, {50, 53, 230}},   {75, {50, 53, 230}},
    {50, {54, 56, 57, 75}}, {53, {54, 56, 57, 75}}, {230, {54, 56, 57, 75}},
    {246, {54, 56, 57}},   {248, {54, 56, 248}},
};

// Matched by exact id: unlike the two rule tables, a mark here is not passed on to derived
// classes.
const int32_t MayRepeat[] = {45,  58,  59,  60,  61,  64,  65,  68,  70,  82,  114, 135, 136, 138, 144,
                             145, 148, 153, 191, 231, 232, 233, 234, 235, 247, 254, 255, 256, 257};

void InsertSorted(ClassIdList& list, int32_t id)
{
    // Keeps the list ascending and free of duplicates, however many rules or ancestors enter the
    // same id. Class 102 gets 4 from the first rule and 23 from a later one, giving 4, 23.
    const auto at = std::lower_bound(list.begin(), list.end(), id);
    if (at == list.end() || *at != id)
        list.insert(at, id);
}

// other is entered into the list of `owner` and of every class derived from it.
void EnterForClassTree(RelationMap& map, int32_t owner, int32_t other)
{
    if (owner == -1 || other == -1)
        return;
    InsertSorted(map[owner], other);
    DynamicArray<int32_t> derived(Label68);
    TypeRegistry::FindDerivedClassIds(owner, derived, 0);
    for (const int32_t id : derived)
        InsertSorted(map[id], other);
}

Relations& Filled()
{
    if (relations != nullptr)
        return *relations;
    relations = NewLabelled<Relations>(Label51);
    for (const Rule& rule : RequiredBy) {
        // The rule is turned round here: {20, {92, 124}} enters 20 in the lists of 92 and 124.
        for (const int32_t requirer : rule.others)
            EnterForClassTree(relations->requirements, requirer, rule.base);
    }
    for (const Rule& rule : ConflictsWith) {
        for (const int32_t other : rule.others)
            EnterForClassTree(relations->conflicts, rule.base, other);
    }
    for (const int32_t id : MayRepeat)
        relations->multipleAllowed.insert(id);
    return *relations;
}

}  // namespace

void ComponentRelations::Destroy()
{
    // References handed out by the two list getters end here.
    DeleteLabelled(relations, Label51);
    relations = nullptr;
}

const ClassIdList& GetRequiredClasses(int32_t classId) { return Filled().requirements[classId]; }

const ClassIdList& GetConflictingClasses(int32_t classId) { return Filled().conflicts[classId]; }

bool IsMultipleAllowed(int32_t classId) { return Filled().multipleAllowed.count(classId) != 0; }

Component* Entity::FindConflictingComponent(int32_t classId) const
{
    const ClassIdList& conflicts = GetConflictingClasses(classId);
    if (conflicts.empty())
        return nullptr;
    for (const ComponentPair& pair : components) {
        for (const int32_t conflict : conflicts) {
            const ClassRange* range = TypeRegistry::RangeOfId(conflict);
            // One unsigned comparison tests both ends of the range. With a range starting at 10
            // and holding 3 classes, index 12 gives 2 and matches, while index 9 wraps to a huge
            // value and does not.
            if (range != nullptr && range->descendantCount > 0 &&
                static_cast<uint32_t>(pair.classIndex) - static_cast<uint32_t>(range->classIndex) <
                    static_cast<uint32_t>(range->descendantCount))
                return pair.component;
        }
    }
    return nullptr;
}

bool CanAddComponentClass(const Entity& entity, int32_t classId)
{
    // A second component of class 4 stops here, while 114 is in MayRepeat and goes on to the
    // conflict check.
    if (entity.CountComponentsDerivedFrom(classId) > 0 && !IsMultipleAllowed(classId))
        return false;
    return entity.FindConflictingComponent(classId) == nullptr;
}

int32_t FindConflictInList(const DynamicArray<PendingComponent>& pending, int32_t classId)
{
    const ClassIdList& conflicts = GetConflictingClasses(classId);
    for (const PendingComponent& entry : pending) {
        for (const int32_t conflict : conflicts) {
            if (TypeRegistry::IsDerivedFromId(entry.classId, conflict))
                return conflict;
        }
    }
    return -1;
}

bool ListContainsDerived(const DynamicArray<PendingComponent>& pending, int32_t classId)
{
    for (const PendingComponent& entry : pending) {
        if (TypeRegistry::IsDerivedFromId(entry.classId, classId))
            return true;
    }
    return false;
}
