/*
 * Registers small class trees by hand and checks what the registry makes of them. Registration
 * collects the records in any order; Finalise then numbers them depth first, with siblings in name
 * order, so that a class and its descendants fill one run of indices. Derivation tests and
 * descendant lists rest on those runs, which is why they follow Finalise. Other tests cover
 * lookups, placeholders, duplicate ids, the limit on numbered classes and the callbacks. The
 * fixture starts and tears down the object system around each test, so no registration carries
 * over.
 */
#include "objects/type_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "objects/native_object.h"
#include "objects/object_system.h"
#include "objects/type_registry_internal.h"
#include "tests/support/report_capture.h"
#include "tests/objects/object_test_support.h"

namespace {

class TypeRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter is static and would otherwise carry over from an earlier test.
        Widget::destructorCalls = 0;
        ObjectSystem::Startup();
    }
    void TearDown() override { ObjectSystem::Teardown(); }
};

const TypeRecord& Root() { return NativeObject::typeRecord; }

bool Derives(const TypeRecord& derived, const TypeRecord& base)
{
    // Needs a numbered base to answer true: a record without a class index has an empty range.
    return TypeRegistry::IsDerivedFrom(static_cast<uint32_t>(derived.classIndex), base);
}

// Alpha and Bravo under NativeObject, Zulu under Alpha.
struct SmallTree {
    TypeRecord alpha, bravo, zulu;

    void Register(bool bravoFirst)
    {
        if (bravoFirst)
            RegisterRecord(bravo, &Root(), "Bravo", 311);
        // Zulu is registered before its base Alpha in both orders, so a base may be named before
        // it is registered itself.
        RegisterRecord(zulu, &alpha, "Zulu", 313);
        RegisterRecord(alpha, &Root(), "Alpha", 312);
        if (!bravoFirst)
            RegisterRecord(bravo, &Root(), "Bravo", 311);
    }
};

}  // namespace

TEST_F(TypeRegistryTest, SiblingsAreNumberedByNameWhicheverRegistersFirst)
{
    for (bool bravoFirst : {true, false}) {
        SmallTree tree;
        tree.Register(bravoFirst);
        TypeRegistry::Finalise();
        EXPECT_EQ(Root().classIndex, 0);
        // Depth comes before name: Zulu gets 2, ahead of Bravo, because it belongs to Alpha's run.
        EXPECT_EQ(tree.alpha.classIndex, 1) << bravoFirst;
        EXPECT_EQ(tree.zulu.classIndex, 2) << bravoFirst;
        EXPECT_EQ(tree.bravo.classIndex, 3) << bravoFirst;
        // The count includes the class itself: 4 for the whole tree, 2 for Alpha with Zulu, and 1
        // for a leaf.
        EXPECT_EQ(Root().descendantCount, 4);
        EXPECT_EQ(tree.alpha.descendantCount, 2);
        EXPECT_EQ(tree.zulu.descendantCount, 1);
        EXPECT_EQ(tree.bravo.descendantCount, 1);
        EXPECT_EQ(TypeRegistry::ClassCount(), 4u);
        EXPECT_EQ(TypeRegistry::RecordByIndex(2), &tree.zulu);
        // Indices run from 0 to 3, so the class count itself is already out of range.
        EXPECT_EQ(TypeRegistry::RecordByIndex(4), nullptr);
        // A fresh registry for the other order.
        ObjectSystem::Teardown();
        ObjectSystem::Startup();
    }
}

TEST_F(TypeRegistryTest, DerivationIsOneUnsignedRangeTestAlsoOnTheIdTables)
{
    SmallTree tree;
    tree.Register(false);
    TypeRecord excluded, integer;
    // The last argument keeps this class out of the numbering. It can still be found by id but not
    // by name.
    RegisterRecord(excluded, &Root(), "Excluded", 320, nullptr, 0, 1);
    TypeRegistry::RegisterNonObjectType(100000, integer, "int", "");
    TypeRegistry::Finalise();

    EXPECT_FALSE(excluded.HasClassIndex());
    EXPECT_EQ(TypeRegistry::FindByName("Excluded"), nullptr);
    EXPECT_EQ(TypeRegistry::FindByPersistentID(320), &excluded);
    EXPECT_EQ(integer.classIndex, 4);  // the non-object roots follow the NativeObject tree
    EXPECT_EQ(integer.descendantCount, 1);

    struct Case {
        const TypeRecord* derived;
        const TypeRecord* base;
        bool expected;
    };
    // A class derives from a base if its index minus the base's, taken as unsigned, is below the
    // base's count. Zulu under Alpha: 2 - 1 = 1, below 2, so true. Bravo under Alpha: 3 - 1 = 2,
    // so false. The root under Alpha: 0 - 1 wraps to a huge number, so false without a second
    // comparison.
    const Case cases[] = {
        {&tree.zulu, &tree.zulu, true},   {&tree.bravo, &tree.bravo, true}, {&tree.zulu, &tree.alpha, true},
        {&tree.zulu, &Root(), true},      {&tree.alpha, &tree.zulu, false}, {&tree.bravo, &tree.alpha, false},
        {&Root(), &tree.alpha, false},    {&integer, &Root(), false},       {&integer, &integer, true},
        {&excluded, &Root(), false},      {&tree.alpha, &excluded, false},
    };
    for (const Case& c : cases) {
        // The first form takes a class index, which the excluded class lacks; the id form covers
        // it as well.
        if (c.derived->HasClassIndex()) {
            EXPECT_EQ(Derives(*c.derived, *c.base), c.expected) << c.derived->name << " / " << c.base->name;
        }
        EXPECT_EQ(TypeRegistry::IsDerivedFromId(c.derived->persistentId, c.base->persistentId), c.expected)
            << c.derived->name << " / " << c.base->name;
    }
    // Unregistered ids and ids outside the tables.
    EXPECT_FALSE(TypeRegistry::IsDerivedFromId(250, 0));
    EXPECT_FALSE(TypeRegistry::IsDerivedFromId(313, 250));
    EXPECT_FALSE(TypeRegistry::IsDerivedFromId(313, 365));
    EXPECT_FALSE(TypeRegistry::IsDerivedFromId(-5, 0));
    // An id near that of a registered non-object type is still unknown.
    EXPECT_FALSE(TypeRegistry::IsDerivedFromId(100012, 100000));
    // An id without a class reads as an empty range, and no index can fall into that.
    EXPECT_EQ(TypeRegistry::RangeOfId(250)->descendantCount, 0);
}

TEST_F(TypeRegistryTest, FindDerivedClassIdsListsConcreteDescendantsOrTheClassFirst)
{
    TypeRecord shape, circle, polygon, triangle, square;
    // The registration order is mixed on purpose; the results below follow the class indices.
    RegisterRecord(square, &shape, "Square", 332, &ReturnZero);
    RegisterRecord(shape, &Root(), "Shape", 330, &ReturnZero, ClassFlagAbstract);
    RegisterRecord(triangle, &polygon, "Triangle", 334, &ReturnZero);
    RegisterRecord(circle, &shape, "Circle", 331, &ReturnZero);
    RegisterRecord(polygon, &shape, "Polygon", 333, &ReturnZero, ClassFlagAbstract);
    TypeRegistry::Finalise();

    DynamicArray<int32_t> concrete(Label68);
    // With 1 the abstract classes drop out, here Shape and Polygon. Triangle (334) precedes Square
    // (332) because it comes right after its base Polygon, which sorts before Square.
    TypeRegistry::FindDerivedClassIds(330, concrete, 1);
    EXPECT_EQ(std::vector<int32_t>(concrete.begin(), concrete.end()), (std::vector<int32_t>{331, 334, 332}));

    DynamicArray<int32_t> all(Label68);
    // With 0 abstract classes stay in, and the list begins with the class that was asked for.
    TypeRegistry::FindDerivedClassIds(330, all, 0);
    EXPECT_EQ(std::vector<int32_t>(all.begin(), all.end()), (std::vector<int32_t>{330, 331, 333, 334, 332}));

    DynamicArray<const TypeRecord*> records(Label68);
    TypeRegistry::FindDerivedRecords(polygon, records, 0);
    EXPECT_EQ(std::vector<const TypeRecord*>(records.begin(), records.end()),
              (std::vector<const TypeRecord*>{&polygon, &triangle}));

    DynamicArray<int32_t> none(Label68);
    // An unknown id leaves the list empty.
    TypeRegistry::FindDerivedClassIds(250, none, 0);
    EXPECT_EQ(none.Size(), 0u);
}

TEST_F(TypeRegistryTest, LookupsByNameAndIdAndTheirMisses)
{
    TypeRecord mesh;
    RegisterRecord(mesh, &Root(), "MeshHolder", 333);
    TypeRegistry::Finalise();

    ReportCapture reports;
    EXPECT_EQ(TypeRegistry::FindByName("MeshHolder", ClassNameMatch::Exact), &mesh);
    // Case matters in an exact search; the next search ignores it. Neither accepts a name that
    // merely begins the same.
    EXPECT_EQ(TypeRegistry::FindByName("meshholder", ClassNameMatch::Exact), nullptr);
    EXPECT_EQ(TypeRegistry::FindByName("meshHOLDER", ClassNameMatch::IgnoreCase), &mesh);
    EXPECT_EQ(TypeRegistry::FindByName("MeshHolders", ClassNameMatch::IgnoreCase), nullptr);
    EXPECT_EQ(TypeRegistry::FindByName(nullptr, ClassNameMatch::Exact), nullptr);
    EXPECT_EQ(TypeRegistry::FindByPersistentID(333), &mesh);
    EXPECT_EQ(TypeRegistry::FindByPersistentID(334), nullptr);
    EXPECT_EQ(TypeRegistry::FindByPersistentID(-1), nullptr);
    EXPECT_STREQ(TypeRegistry::GetClassNameById(333), "MeshHolder");
    // A miss gives an empty string and not null, so the result can be used as text without a test.
    EXPECT_STREQ(TypeRegistry::GetClassNameById(77), "");
    EXPECT_EQ(TypeRegistry::GetIdByName("MeshHolder"), 333);
    EXPECT_EQ(TypeRegistry::GetIdByName("Nothing"), -1);
    EXPECT_STREQ(mesh.classNamespace, "");
    // The highest id registered, not the number of classes.
    EXPECT_EQ(TypeRegistry::MaxPersistentId(), 333u);
    // Failed lookups are ordinary answers, so none of the misses above is reported.
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(TypeRegistryTest, APlaceholderIsOneRecordPerIdThatNothingDerivesFrom)
{
    TypeRegistry::Finalise();
    const TypeRecord* first = TypeRegistry::GetPlaceholder(9999);
    ASSERT_NE(first, nullptr);
    // The first request creates the record and later ones return it, so callers can compare
    // placeholders by address.
    EXPECT_EQ(TypeRegistry::GetPlaceholder(9999), first);
    EXPECT_NE(TypeRegistry::GetPlaceholder(9998), first);
    // Size -1, no base and no factory: the record describes a class that cannot be created.
    EXPECT_EQ(first->size, -1);
    EXPECT_EQ(first->persistentId, 9999);
    EXPECT_EQ(first->base, nullptr);
    EXPECT_EQ(first->factory, nullptr);
    EXPECT_STREQ(first->name, TypeRegistry::PlaceholderClassName);
    EXPECT_FALSE(first->HasClassIndex());
    EXPECT_FALSE(Derives(*first, Root()));
    EXPECT_FALSE(Derives(Root(), *first));
    // Asking for a placeholder does not register the id; ordinary lookups still miss it.
    EXPECT_EQ(TypeRegistry::FindByPersistentID(9999), nullptr);
    // The maps' empty key still gets one stable record.
    EXPECT_EQ(TypeRegistry::GetPlaceholder(-1), TypeRegistry::GetPlaceholder(-1));
    EXPECT_EQ(TypeRegistry::GetPlaceholder(-1)->size, -1);
}

TEST_F(TypeRegistryTest, ConcurrentPlaceholderRequestsShareOneRecord)
{
    TypeRegistry::Finalise();
    constexpr int Threads = 8;
    std::vector<const TypeRecord*> seen(Threads, nullptr);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int index = 0; index < Threads; ++index) {
        // The index is captured by value, since the loop goes on changing its own variable while
        // the threads run.
        threads.emplace_back([&, index] {
            ready.fetch_add(1);
            // Spins until all 8 threads have arrived, so that the requests overlap as closely as
            // possible.
            while (ready.load() < Threads) {
            }
            // Each thread writes its own element, so the vector needs no lock; the joins below
            // come before the reads.
            seen[static_cast<size_t>(index)] = TypeRegistry::GetPlaceholder(4242);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const TypeRecord* record : seen)
        EXPECT_EQ(record, seen[0]);
    // Counts the map as well: equal pointers alone would not show a surplus entry.
    EXPECT_EQ(GetTypeRegistryState()->placeholders.size(), 1u);
}

TEST_F(TypeRegistryTest, ADuplicateIdIsReportedAndTheLaterRecordReplacesTheFirst)
{
    TypeRecord first, second, again;
    ReportCapture reports;
    RegisterRecord(first, &Root(), "FirstHolder", 340);
    EXPECT_EQ(reports.Count(), 0u);
    RegisterRecord(second, &Root(), "SecondHolder", 340);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, 0x8011u);
    // One report must name the id and both classes, so that the clash can be traced from its text.
    EXPECT_EQ(reports.CountContaining({"340", "FirstHolder", "SecondHolder"}), 1u);
    EXPECT_EQ(TypeRegistry::FindByPersistentID(340), &second);
    EXPECT_EQ(TypeRegistry::FindByName("SecondHolder"), &second);

    // The same name does not make it the same class: a second record is again reported, and again
    // it wins.
    RegisterRecord(again, &Root(), "SecondHolder", 340);
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_EQ(TypeRegistry::FindByPersistentID(340), &again);
    EXPECT_EQ(TypeRegistry::FindByName("SecondHolder"), &again);
    TypeRegistry::Finalise();
    EXPECT_TRUE(again.HasClassIndex());
    // NativeObject and again; the two replaced records are not numbered.
    EXPECT_EQ(TypeRegistry::ClassCount(), 2u);
}

TEST_F(TypeRegistryTest, MapsStartWith32BucketsAndHashWithPlainFnv1a)
{
    const TypeRegistryState* state = GetTypeRegistryState();
    EXPECT_EQ(state->byName.bucket_count(), 32u);
    EXPECT_EQ(state->byId.bucket_count(), 32u);
    EXPECT_EQ(state->placeholders.bucket_count(), 32u);

    EXPECT_EQ(HashClassName(""), 0x811C9DC5u);
    // One round of the hash: 0x811C9DC5 xor 0x61, times the prime 0x01000193, keeping the low 32
    // bits.
    EXPECT_EQ(HashClassName("a"), 0xE40C292Cu);
    // The id's bytes enter from the most significant.
    EXPECT_EQ(HashClassId(0x01020304), 0x5734A87Du);
    // 300 is 0x0000012C; the two leading zero bytes are hashed too, giving four rounds for any id.
    EXPECT_EQ(HashClassId(300), 0x09934E98u);
}

TEST_F(TypeRegistryTest, ClassesBeyond2047AreReportedAndLeftUnnumbered)
{
    constexpr int32_t Extra = 2100;
    std::vector<TypeRecord> records(Extra);
    std::vector<std::string> names;
    // Keeps the vector from growing, which would move the short strings whose c_str() has been
    // handed to the registry.
    names.reserve(Extra);
    for (int32_t index = 0; index < Extra; ++index) {
        char name[16];
        // The zero padding makes name order equal to number order; without it "C10" would sort
        // before "C2".
        std::snprintf(name, sizeof(name), "C%04d", index);
        names.emplace_back(name);
        RegisterRecord(records[static_cast<size_t>(index)], &Root(), names.back().c_str(), 1000 + index,
                       &ConstructObject<Widget>);
    }
    ReportCapture reports;
    TypeRegistry::Finalise();
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, 1u);
    // 2100 classes and NativeObject make 2101, so with 2047 numbered 54 are left over. One report
    // covers them all.
    EXPECT_EQ(reports.CountContaining({"2047", "54"}), 1u);

    EXPECT_EQ(TypeRegistry::ClassCount(), 2047u);
    EXPECT_EQ(Root().descendantCount, 2047);
    int32_t numbered = 0;
    for (const TypeRecord& record : records) {
        if (record.HasClassIndex()) {
            ++numbered;
            EXPECT_LT(record.classIndex, 2047);
        } else {
            // An unnumbered class has an empty range, so nothing counts as derived from it.
            EXPECT_EQ(record.descendantCount, 0);
        }
    }
    // One of the 2047 indices belongs to NativeObject. C0000 to C2045 get the others.
    EXPECT_EQ(numbered, 2046);

    // Names order the siblings, so the last ones are the unnumbered.
    reports.Clear();
    // The last record, C2099, has no index, so no object is made; the report names the class and
    // the instance map stays empty.
    EXPECT_EQ(ProduceObject(&records.back(), 0, LabelCoreRecords, CreateMode::Normal), nullptr);
    EXPECT_EQ(reports.CountContaining({"C2099"}), 1u);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(InstanceIdMap::Get()->Size(), 0u);
}

TEST_F(TypeRegistryTest, AClassRegisteredAfterFinaliseGetsNoIndexAndNoObjects)
{
    TypeRegistry::Finalise();
    // The numbering is already done, so the class is known but stays without an index.
    Widget::RegisterClass();
    EXPECT_FALSE(Widget::typeRecord.HasClassIndex());
    ReportCapture reports;
    EXPECT_EQ(ProduceObject(&Widget::typeRecord, 0, LabelCoreRecords, CreateMode::Normal), nullptr);
    // The refusal is the same whether the second argument is 0 or 88, with one report for each
    // call.
    EXPECT_EQ(ProduceObject(&Widget::typeRecord, 88, LabelCoreRecords, CreateMode::Normal), nullptr);
    EXPECT_EQ(reports.CountContaining({"Widget"}), 2u);
    EXPECT_EQ(reports.Reports()[0].mode, 1u);
    EXPECT_EQ(InstanceIdMap::Get()->Size(), 0u);
    // No instance was built and then thrown away; the refusal comes before construction.
    EXPECT_EQ(Widget::destructorCalls, 0);
}

TEST_F(TypeRegistryTest, AClassWithAnUnregisteredBaseIsReportedAndLeftUnnumbered)
{
    TypeRecord unregistered, orphan, child, fine;
    // The base is a record that is never registered, so there is no path from here up to the root.
    RegisterRecord(orphan, &unregistered, "Orphan", 350);
    RegisterRecord(child, &orphan, "OrphanChild", 351);
    RegisterRecord(fine, &Root(), "Fine", 352);
    ReportCapture reports;
    TypeRegistry::Finalise();
    // "OrphanChild" contains "Orphan" as well, so a count of 1 means that the child gets no report
    // of its own.
    EXPECT_EQ(reports.CountContaining({"Orphan"}), 1u);
    EXPECT_FALSE(orphan.HasClassIndex());
    EXPECT_FALSE(child.HasClassIndex());
    EXPECT_TRUE(fine.HasClassIndex());
    // NativeObject and Fine; a broken branch does not stop the others from being numbered.
    EXPECT_EQ(Root().descendantCount, 2);
}

namespace {

std::vector<std::string> callbackLog;
// At namespace scope because the callback that registers it is a plain function and cannot capture
// a test's local.
TypeRecord lateRecord;

void RegisterWithCallbacks(TypeRecord& record, const char* name, int32_t id, ClassCallback initialise,
                           ClassCallback postInitialise, ClassCallback cleanup)
{
    ClassDescriptor descriptor;
    descriptor.base = &Root();
    descriptor.name = name;
    descriptor.persistentId = id;
    descriptor.record = &record;
    descriptor.initialise = initialise;
    descriptor.postInitialise = postInitialise;
    descriptor.cleanup = cleanup;
    TypeRegistry::RegisterClass(descriptor);
}

void Note(const char* text) { callbackLog.emplace_back(text); }
void Init360() { Note("init 360"); }
// Registers a further class with callbacks while the callbacks run.
void Init302()
{
    Note("init 302");
    // Id 360 lies above the id being processed, so the running pass still reaches it.
    RegisterWithCallbacks(lateRecord, "Late", 360, &Init360, nullptr, nullptr);
}
void Post302() { Note("post 302"); }
void Init305() { Note("init 305"); }
void Cleanup305() { Note("cleanup 305"); }

}  // namespace

TEST_F(TypeRegistryTest, CallbacksRunInIncreasingIdAndSeeEntriesAddedMeanwhile)
{
    callbackLog.clear();
    TypeRecord a, b, c;
    RegisterWithCallbacks(a, "Five", 305, &Init305, nullptr, &Cleanup305);
    RegisterWithCallbacks(b, "Two", 302, &Init302, &Post302, nullptr);
    RegisterWithCallbacks(c, "Four", 304, nullptr, nullptr, nullptr);
    // Late is registered after this point. It gets its callback all the same, since callbacks go
    // by id and not by class index.
    TypeRegistry::Finalise();

    TypeRegistry::RunInitialise();
    // Increasing id decides and not registration order: 302 runs before 305, which was registered
    // first, and 304 has no callback to run.
    EXPECT_EQ(callbackLog, (std::vector<std::string>{"init 302", "init 305", "init 360"}));
    callbackLog.clear();
    TypeRegistry::RunPostInitialise();
    TypeRegistry::RunCleanup();
    // Each pass skips classes that left that callback null: 305 has no post step, and 302 no
    // cleanup.
    EXPECT_EQ(callbackLog, (std::vector<std::string>{"post 302", "cleanup 305"}));
}

TEST_F(TypeRegistryTest, SetClassFlag3MarksTheRecordOfTheId)
{
    TypeRecord record;
    ClassDescriptor descriptor;
    descriptor.base = &Root();
    descriptor.name = "Flagged";
    descriptor.persistentId = 148;
    descriptor.flags = ClassFlagFlag2;
    descriptor.record = &record;
    TypeRegistry::RegisterClass(descriptor);
    EXPECT_EQ(record.classFlag2, 1);
    // The descriptor's flag sets its own field and leaves the neighbouring ones at 0.
    EXPECT_EQ(record.classFlag3, 0);
    EXPECT_EQ(record.isAbstract, 0);
    TypeRegistry::SetClassFlag3(148);
    // No class has this id; the call must pass without effect.
    TypeRegistry::SetClassFlag3(149);
    EXPECT_EQ(record.classFlag3, 1);
}
