/*
 * Checks how command lists are built for a class, kept in its class info and run on objects. The
 * fixture's logging converters supply the evidence: the events give the order of the commands, and
 * an integer field that holds its own offset shows that a read reached it. The first group of
 * tests covers the table, namely its entry order, the kind it never keeps, racing first reads and
 * reads without class info. The second covers which callbacks run for each kind of transfer and
 * what happens when one throws.
 */
#include "scripting/script_transfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "scripting/script_class_info.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"
#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "tests/scripting/script_transfer_fixture.h"



namespace {

// Taking also empties the log, so each call returns only the events since the previous one.
std::vector<std::string> TakeEvents() { return script_transfer_test::Log().Take(); }

using Events = std::vector<std::string>;

std::vector<int16_t> KindsOf(const ScriptTransferTable& table)
{
    std::vector<int16_t> kinds;
    // Only the first count entries are in use.
    for (int32_t i = 0; i < table.count; ++i)
        kinds.push_back(static_cast<int16_t>(table.entries[i].kind));
    return kinds;
}

// Adds its two kinds with write first, so they come out as 8 and then 9 at the end of the table.
// The depth flag is passed through, so both lists share it.
void JsonKindsBuilder(ScriptClassPtr klass, ScriptTransferTable& table, uint8_t& depthReported)
{
    for (ScriptTransferKind kind : {ScriptTransferKind::JsonWrite, ScriptTransferKind::JsonRead}) {
        TransferCommandList list;
        ScriptTransferTable::BuildList(klass, kind, list, depthReported);
        table.AddEntry(kind, list);
    }
}

// Adds no entry. It is there to have a second, different function registered beside the JSON
// builder.
void OtherBuilder(ScriptClassPtr, ScriptTransferTable&, uint8_t&) {}

int32_t IntField(ScriptObjectPtr object, ScriptFieldPtr field)
{
    int32_t value = 0;
    // The offset counts bytes from the start of the object, hence the cast to char* before adding
    // it.
    std::memcpy(&value, static_cast<char*>(static_cast<void*>(object)) + ScriptField::Offset(field), sizeof(value));
    return value;
}

}  // namespace

// ================================================================ tables

TEST_F(ScriptTransferFixture, TableHoldsTheBuiltInKindsThenTheBuildersInRegistrationOrder)
{
    ScriptClassPtr klass = UserClass("Plain");
    fake.AddField(klass, "a", intType);
    ASSERT_TRUE(ScriptTransferTable::RegisterBuilder(&JsonKindsBuilder));
    ASSERT_TRUE(ScriptTransferTable::RegisterBuilder(&OtherBuilder));
    // Clears earlier reports, so the one counted below can only come from the refused second
    // registration.
    reports.Clear();
    EXPECT_FALSE(ScriptTransferTable::RegisterBuilder(&JsonKindsBuilder));
    EXPECT_EQ(reports.CountContaining({"registered already"}), 1u);

    ScriptClassInfo info(klass, 0);
    uint8_t reported = 0;
    // The first Find on a class info builds the whole table, so the builders have to be registered
    // at this point.
    const TransferCommandList* json = ScriptTransferTable::Find(&info, ScriptTransferKind::JsonWrite, reported);
    // Removed before the first check on the result, because a failing ASSERT leaves the test at
    // once and would keep the builders registered for later tests.
    ScriptTransferTable::UnregisterBuilder(&JsonKindsBuilder);
    ScriptTransferTable::UnregisterBuilder(&OtherBuilder);

    ASSERT_NE(json, nullptr);
    EXPECT_EQ(script_transfer_test::Describe(*json), "");  // the test families serve no JSON kind
    ScriptTransferTable* table = info.transferTable.load();
    ASSERT_NE(table, nullptr);
    // Five built-in kinds come first, then the JSON builder's two; the other builder adds nothing,
    // so the table has seven entries.
    EXPECT_EQ(KindsOf(*table), (std::vector<int16_t>{1, 3, 6, 263, 5, 8, 9}));
    EXPECT_EQ(script_transfer_test::Describe(*ScriptTransferTable::FindEntry(table, ScriptTransferKind::Write)),
              "scalar:a");
    // Tables built after the builders left keep only the built-in kinds.
    ScriptClassInfo later(klass, 0);
    EXPECT_EQ(ScriptTransferTable::Find(&later, ScriptTransferKind::JsonWrite, reported), nullptr);
    EXPECT_EQ(KindsOf(*later.transferTable.load()), (std::vector<int16_t>{1, 3, 6, 263, 5}));
    // A null class info is answered with null.
    EXPECT_EQ(ScriptTransferTable::Find(nullptr, ScriptTransferKind::ReadNative, reported), nullptr);
}

TEST_F(ScriptTransferFixture, SwappedReadsBuildATemporaryListEachTimeAndNeverCacheTheKind)
{
    ScriptClassPtr klass = UserClass("Swapped");
    ScriptFieldPtr a = fake.AddField(klass, "a", intType);
    ScriptClassInfo info(klass, 0);
    // The transfer needs no input, because the test converters store offsets and never read from
    // it.
    StreamReadTransfer read(0, 0, Label0);
    ScriptObjectPtr first = fake.NewObject(klass);
    ScriptObjectPtr second = fake.NewObject(klass);

    ScriptTransfer::ReadSwapped(read, first, klass, &info);
    // Building a list is what iterates over the class's fields, so a rise in this count means that
    // a list was built.
    const uint32_t afterFirst = fake.Calls(ScriptRuntimeEntry::IterateFields);
    ScriptTransfer::ReadSwapped(read, second, klass, &info);
    const uint32_t afterSecond = fake.Calls(ScriptRuntimeEntry::IterateFields);
    // This native read iterates over no fields, so its list was already in the table. The swapped
    // reads therefore create the table even though their own kind is left out of it.
    ScriptTransfer::ReadNative(read, second, klass, &info);

    // The second swapped read walks the class again; the native read walks nothing.
    EXPECT_GT(afterSecond, afterFirst);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::IterateFields), afterSecond);
    ScriptTransferTable* table = info.transferTable.load();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(ScriptTransferTable::FindEntry(table, ScriptTransferKind::ReadSwapped), nullptr);
    EXPECT_EQ(table->count, 5);
    EXPECT_EQ(IntField(first, a), int32_t(ScriptField::Offset(a)));
    // Two swapped reads and one native read, each running the single field once.
    EXPECT_EQ(TakeEvents(), (Events{"scalar:a", "scalar:a", "scalar:a"}));
}

TEST_F(ScriptTransferFixture, ConcurrentFirstReadsPublishOneTableWithTheSameResults)
{
    ScriptClassPtr klass = UserClass("Raced");
    ScriptFieldPtr a = fake.AddField(klass, "a", intType);
    ScriptFieldPtr b = fake.AddField(klass, "b", intType);
    for (int round = 0; round < 20; ++round) {
        // A fresh class info in each round starts without a table, so both threads compete to
        // publish the first one every time.
        ScriptClassInfo info(klass, 0);
        ScriptObjectPtr objects[2] = {fake.NewObject(klass), fake.NewObject(klass)};
        std::atomic<int> ready{0};
        auto read = [&](int index) {
            ready.fetch_add(1);
            // Each thread spins until the other has arrived, which makes the two first reads
            // overlap as closely as possible.
            while (ready.load() < 2) {
            }
            StreamReadTransfer transfer(0, 0, Label0);
            ScriptTransfer::ReadNative(transfer, objects[index], klass, &info);
        };
        std::thread one(read, 0);
        std::thread two(read, 1);
        one.join();
        two.join();
        ScriptTransferTable* table = info.transferTable.load();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->count, 5);
        for (ScriptObjectPtr object : objects) {
            // Whichever thread published its table, both objects must be read completely; two
            // fields at different offsets would expose a partial list.
            EXPECT_EQ(IntField(object, a), int32_t(ScriptField::Offset(a)));
            EXPECT_EQ(IntField(object, b), int32_t(ScriptField::Offset(b)));
        }
    }
    // The reader threads do not attach themselves in this test, yet no runtime call may be counted
    // as made from an unattached thread.
    EXPECT_EQ(fake.UnattachedCalls(), 0u);
}

TEST_F(ScriptTransferFixture, WithoutClassInfoATemporaryListGivesTheTableResult)
{
    ScriptClassPtr klass = NotifiedClass("Untabled");
    ScriptFieldPtr a = fake.AddField(klass, "a", intType);
    fake.AddField(klass, "s", stringType);
    ScriptClassInfo info(klass, 0);
    ScriptObjectPtr viaTable = fake.NewObject(klass);
    ScriptObjectPtr viaTemporary = fake.NewObject(klass);
    StreamReadTransfer read(0, 0, Label0);

    ScriptTransfer::ReadNative(read, viaTable, klass, &info);
    // Taken between the two reads, so that each list of events belongs to one read.
    const Events tableEvents = TakeEvents();
    // Without class info there is no place to keep a table, so the list is built for this one
    // call.
    ScriptTransfer::ReadNative(read, viaTemporary, klass, nullptr);

    EXPECT_EQ(TakeEvents(), tableEvents);
    EXPECT_EQ(tableEvents, (Events{"scalar:a", "string:s", "after"}));
    EXPECT_EQ(IntField(viaTemporary, a), IntField(viaTable, a));
}

// ================================================================ callbacks

TEST_F(ScriptTransferFixture, CallbacksRunAfterReadsBeforeWritesAndNeverInFieldTrees)
{
    ScriptClassPtr klass = NotifiedClass("Notified");
    fake.AddField(klass, "a", intType);
    fake.AddField(klass, "b", intType);
    fake.AddField(klass, "target", TypeOf(core3->EngineObjectBase()));
    // The nested converter runs the nested commands itself: the run loop must skip them.
    ScriptClassPtr inner = UserClass("Inner", nullptr, Serializable());
    fake.AddField(inner, "x", intType);
    fake.AddField(klass, "inner", TypeOf(inner));
    ScriptClassInfo info(klass, 0);
    // All cases share this object and class info, so the later ones run from the table that the
    // first one built.
    ScriptObjectPtr object = fake.NewObject(klass);

    StreamReadTransfer read(0, 0, Label0);
    StreamWriteTransfer write(0, 0, 0, 0);
    FieldTree tree(Label0);
    FieldTreeBuilder builder(tree, 0, nullptr, 0);
    // The two remaps differ only in the flag for writing back, which decides whether the callback
    // after deserialization runs as well.
    RemapTransfer remapOnly(0, false);
    RemapTransfer remapBack(0, true);

    struct Case {
        const char* what;
        std::function<void()> run;
        Events expected;
    };
    // A remap reaches only fields that can hold references: a and b have no remap converter, and
    // inner, whose one field is a scalar, leaves no event either. The field tree describes fields
    // without running either callback.
    const Case cases[] = {
        {"native read", [&] { ScriptTransfer::ReadNative(read, object, klass, &info); },
         {"scalar:a", "scalar:b", "reference:target", "nested:inner", "scalar:x", "after"}},
        {"swapped read", [&] { ScriptTransfer::ReadSwapped(read, object, klass, &info); },
         {"scalar:a", "scalar:b", "reference:target", "nested:inner", "scalar:x", "after"}},
        {"write", [&] { ScriptTransfer::Write(write, object, klass, &info); },
         {"before", "scalar:a", "scalar:b", "reference:target", "nested:inner", "scalar:x"}},
        {"field tree", [&] { ScriptTransfer::FieldTree(builder, object, klass, &info); },
         {"scalar:a", "scalar:b", "reference:target", "nested:inner", "scalar:x"}},
        {"remap", [&] { ScriptTransfer::Remap(remapOnly, object, klass, &info); }, {"before", "reference:target"}},
        {"remap writing back", [&] { ScriptTransfer::Remap(remapBack, object, klass, &info); },
         {"before", "reference:target", "after"}},
    };
    for (const Case& c : cases) {
        // The log is emptied after each case, so an event cannot be counted against the next one.
        c.run();
        EXPECT_EQ(TakeEvents(), c.expected) << c.what;
    }
}

TEST_F(ScriptTransferFixture, ACallbackExceptionIsLoggedAndTheReadGoesOn)
{
    ScriptClassPtr klass = UserClass("Throwing");
    fake.AddInterface(klass, callbackInterface);
    ScriptFakeMethodDeclaration throwing;
    // A callback throws by filling in the exception argument; its return value carries no result
    // here.
    throwing.body = [this](void*, void**, ScriptObjectPtr* exception) -> ScriptObjectPtr {
        *exception = fake.NewException("System", "Exception", "callback failed");
        return nullptr;
    };
    // Only the callback after deserialization is implemented, which is the one that a read runs.
    fake.AddMethod(klass, "OnAfterDeserialize", throwing);
    fake.AddField(klass, "a", intType);
    StreamReadTransfer read(0, 0, Label0);
    ScriptObjectPtr first = fake.NewObject(klass);
    reports.Clear();
    ScriptTransfer::ReadNative(read, first, klass, nullptr);
    // A second read after the failure shows that the exception from the first one does not carry
    // over: its field is read and its own exception reported.
    ScriptTransfer::ReadNative(read, fake.NewObject(klass), klass, nullptr);
    EXPECT_EQ(TakeEvents(), (Events{"scalar:a", "scalar:a"}));
    // One exception report per read; the fixture's core describes exceptions with no text.
    ASSERT_EQ(reports.Count(), 2u);
    for (const ReportCapture::Entry& report : reports.Reports())
        EXPECT_EQ(report.mode, ReportMode::ScriptException);
}
