/*
 * Tests a graph-owning component through a minimal concrete subclass: its class record, the life
 * of the graph it creates, and its stored form, both alone and wrapped in a holder's field.
 * Replacing a graph takes two steps, the new graph at once and the old one's removal at the next
 * run of stage 2, so the tests count the system's graphs before and after that run. The storage
 * tests write a disabled owner, because a new one is enabled and a read that did nothing would
 * show.
 */
#include "modules/animation/playback/playback_graph_owner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "modules/animation/playback/playback_system.h"
#include "objects/native_class_registration.h"
#include "tests/modules/animation/playback/playback_test_support.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/object_copy.h"
#include "serialize/transfer_flags.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/support/engine_test_libraries.h"
#include "tools/object_file_image.h"

namespace {

// The test's concrete owner: what the animation controller will be, without the animation.
class TestGraphOwner : public PlaybackGraphOwner {
public:
    static constexpr int32_t PersistentId = 1320;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<TestGraphOwner, PlaybackGraphOwner>("TestGraphOwner"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    TestGraphOwner(MemoryLabel label, CreateMode mode) : PlaybackGraphOwner(label, mode) {}
    // Destroying the owner reaches its graph through this override. The replacement test relies on
    // it when it expects an empty graph list right after the destroy, with no stage run between.
    void WillDestroy() override { OnOwnerDestroyed(); }
};

void RegisterPlaybackClasses()
{
    // The base is registered before the class that names it as its base.
    PlaybackGraphOwner::RegisterClass();
    TestGraphOwner::RegisterClass();
}

class PlaybackGraphOwnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        EngineTestLibrary animation;
        animation.registerClasses = &RegisterPlaybackClasses;
        animation.registerTransfers = &PlaybackGraphOwner::RegisterTransfers;
        options.libraries = {SerializeTestLibrary(), animation};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        PlaybackSystem::Create();
    }
    void TearDown() override
    {
        // A test may end with removals still waiting, as the replacement test does after
        // requesting the destruction of two nodes, so one more stage runs while the system still
        // exists.
        PlaybackSystem::Get()->RunStage(2);
        PlaybackSystem::DestroyInstance();
        startup.Stop();
    }

    TestGraphOwner* MakeOwner()
    {
        // The cast holds because the type record passed in is TestGraphOwner's own. The caller
        // destroys the object with NativeObject::Destroy.
        return static_cast<TestGraphOwner*>(
            ProduceObject(&TestGraphOwner::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }
    PlaybackNode* MakeNode() { return NewLabelled<PlaybackNode>(PlaybackLabels::Records); }

    EngineTestStartup startup;
};

TEST_F(PlaybackGraphOwnerTest, TheOwnerIsAnAbstractEnabledComponentOfClass320)
{
    EXPECT_TRUE(PlaybackGraphOwner::typeRecord.HasClassIndex());
    EXPECT_EQ(PlaybackGraphOwner::typeRecord.persistentId, 320);
    EXPECT_EQ(PlaybackGraphOwner::typeRecord.size, int32_t(sizeof(PlaybackGraphOwner)));
    EXPECT_EQ(PlaybackGraphOwner::typeRecord.isAbstract, 1);
    EXPECT_EQ(PlaybackGraphOwner::typeRecord.base, &EnabledComponent::typeRecord);
    TestGraphOwner* owner = MakeOwner();
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(owner->IsEnabled());
    EXPECT_EQ(owner->GetGraph(), nullptr);
    // With no graph to ask, the owner answers zero.
    EXPECT_EQ(owner->GetTime(), 0.0);
    EXPECT_EQ(PlaybackGraphOwner::FromInstanceId(owner->GetInstanceId()), owner);
    NativeObject::Destroy(owner);
}

TEST_F(PlaybackGraphOwnerTest, CreateGraphReplacesTheGraphAndItsOutputProcessesTheTreeInStageTwo)
{
    TestGraphOwner* owner = MakeOwner();
    RecordingNode::Log log;
    PlaybackNode* first = NewLabelled<RecordingNode>(PlaybackLabels::Records, log);
    PlaybackNode* second = NewLabelled<RecordingNode>(PlaybackLabels::Records, log);
    // Set before a graph exists: the owner keeps the mode and gives it to the graph it creates,
    // which the check of the graph's mode below shows.
    owner->SetTimeMode(int32_t(TimeMode::Unscaled));
    EXPECT_EQ(owner->CreateGraph(Handle::Create(first), nullptr), 1);
    PlaybackGraph* graph = owner->GetGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->GetTimeMode(), TimeMode::Unscaled);
    EXPECT_EQ(graph->GetStage(), 2);
    EXPECT_TRUE(graph->IsStarted());
    EXPECT_EQ(graph->GetSource(0), first);

    owner->CreateGraph(Handle::Create(second), nullptr);
    EXPECT_EQ(PlaybackSystem::Get()->GetFrameTimeGraphs().Size(), 2u) << "the old one leaves at the next stage";
    // Cleared so that the log holds what this one stage run processes.
    log.processed.clear();
    PlaybackSystem::Get()->RunStage(2);
    EXPECT_EQ(PlaybackSystem::Get()->GetFrameTimeGraphs().Size(), 1u);
    // The first node is absent, so the replaced graph left the system without processing its tree
    // once more.
    EXPECT_EQ(log.processed, (std::vector<const PlaybackNode*>{second}));
    owner->SetTime(2.5);
    EXPECT_EQ(owner->GetTime(), 2.5);

    NativeObject::Destroy(owner);  // removes its graph at once
    EXPECT_EQ(PlaybackSystem::Get()->GetFrameTimeGraphs().Size(), 0u);
    // Neither replacing the graph nor destroying the owner released the nodes, so the test
    // requests it for both.
    PlaybackSystem::Get()->RequestNodeDestroy(first);
    PlaybackSystem::Get()->RequestNodeDestroy(second);
}

TEST_F(PlaybackGraphOwnerTest, DestroyingANodeBoundToAGraphOutputRemovesTheOwnersGraph)
{
    TestGraphOwner* owner = MakeOwner();
    PlaybackNode* source = MakeNode();
    // The slot holds the marker in place of a real target node. It tells the system that this node
    // feeds a graph output, so destroying the node has to take the graph along.
    ASSERT_TRUE(source->AddInputSlot(GraphOutputMarker(), -1));
    owner->CreateGraph(Handle::Create(source), nullptr);
    PlaybackSystem::Get()->RequestNodeDestroy(source);
    EXPECT_EQ(source->GetInput(0), nullptr) << "the marked slot is disconnected";
    PlaybackSystem::Get()->RunStage(2);
    EXPECT_EQ(PlaybackSystem::Get()->GetFrameTimeGraphs().Size(), 0u);
    // The owner outlives its graph here, so this destroy also covers an owner whose graph was
    // removed from the other side.
    NativeObject::Destroy(owner);
}

std::vector<uint8_t> Written(NativeObject& object)
{
    DynamicArray<uint8_t> bytes(LabelTempThread);
    // ASSERT_TRUE returns from a void function and would not compile here, so a failed write is
    // recorded and the bytes are still returned.
    EXPECT_TRUE(WriteObjectToBuffer(bytes, object, 0));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

// Writes one disabled owner, then reads it back by position and by name, in both byte orders. The
// size of 16 is 12 bytes of reference, 1 enabled byte and 3 of padding, which leaves no room for a
// field of the owner's own.
TEST_F(PlaybackGraphOwnerTest, TheStoredFormIsTheEnabledComponentsInEveryContext)
{
    TestGraphOwner* source = MakeOwner();
    source->SetEnabled(false);
    StoredForm stored;
    StoreObject(stored, *source);
    const std::vector<uint8_t> native = Written(*source);
    // The owner reference (12 bytes), the enabled byte, padding to 4.
    ASSERT_EQ(native.size(), 16u);
    EXPECT_EQ(stored.size, 16u);
    EXPECT_EQ(native[12], 0);
    const FieldTreeIterator root = stored.tree.Root();
    EXPECT_FALSE(FieldTree::FindByPath(root, EnabledComponent::EnabledFieldName).IsEnd());

    // The stored tree gives the field boundaries needed to reverse the bytes of each value.
    const std::vector<uint8_t> foreign = StoredFormWalk::Swapped(stored.tree, native);
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "other byte order" : "native");
        TestGraphOwner* copy = MakeOwner();
        BoundReader reader(bigEndian ? foreign : native, 0, copy->GetMemoryLabel());
        if (bigEndian)
            copy->TransferReadSwapped(reader.transfer);
        else
            copy->TransferRead(reader.transfer);
        // The end must be 16 and not 13: the reader has to pass the padding after the enabled byte
        // as well, or whatever followed the object would be read from the wrong place.
        EXPECT_EQ(reader.End(), 16u);
        EXPECT_FALSE(copy->IsEnabled());
        // Writing the copy gives native bytes whichever order it was read from.
        EXPECT_EQ(Written(*copy), native);
        NativeObject::Destroy(copy);

        TestGraphOwner* byName = MakeOwner();
        StoredForm form;
        StoreObject(form, *source);
        // The tree stays as it is and just the bytes are replaced. The copy fits because both
        // buffers come from the same source object, and the flag given to the reader below
        // announces the swapped order.
        if (bigEndian)
            std::copy(foreign.begin(), foreign.end(), form.bytes.begin());
        BoundByName byNameReader(form, bigEndian ? FlagBits(TransferFlags::SwapStoredData) : 0);
        byName->TransferByName(byNameReader.transfer);
        EXPECT_FALSE(byName->IsEnabled());
        NativeObject::Destroy(byName);
    }

    // The object-file fuzz target's seed of the class: one owner with its stored tree. With
    // ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/object_file_corpus) it is written there.
    ObjectFileLayout layout(17, false);
    ObjectFileType type;
    // The seed carries the id 320 of the real class instead of the test subclass's 1320. The
    // stored tree fits both, since the subclass adds no stored field.
    type.classId = PlaybackGraphOwner::PersistentId;
    type.tree = layout.Blob(stored.tree);
    layout.types = {type};
    layout.AddObject(1, 0, native);
    const std::vector<uint8_t> seed = layout.Build();
    EXPECT_GT(seed.size(), native.size());
    // Without the variable the test still builds the seed and checks its size. The folder must
    // already exist, since opening a stream creates no directories.
    if (const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS")) {
        std::ofstream out(std::string(folder) + "/v17_little_playback_graph_owner", std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
    }
    NativeObject::Destroy(source);
}

namespace {

// The converter is a plain function without captures, so it reports its call through this flag.
// The flag must be cleared before each case.
bool convertedCalled = false;
bool RecordConversion(void*, StoredValueSource&)
{
    convertedCalled = true;
    // Claims success without reading the value or touching the owner, which is why the converted
    // case expects the owner to stay enabled.
    return true;
}

// A holder's stored form with the owner's fields inside one field of the given name and
// type: what a class that keeps the owner as a member stores.
void StoreWrapped(StoredForm& stored, TestGraphOwner& owner, const char* typeName)
{
    FieldTreeBuilder builder(stored.tree, 0, &owner, sizeof(TestGraphOwner));
    builder.BeginField(CommonString::Root, "Holder", &owner, 0);
    // TransferWrappedFieldTree writes its own type name. For another name the same field list is
    // run by hand inside a field of that type, so the two trees differ in the type name and not in
    // the contents.
    if (std::strcmp(typeName, PlaybackGraphOwner::WrappedTypeName) == 0) {
        owner.TransferWrappedFieldTree(builder, "graphOwner");
    } else {
        builder.BeginField("graphOwner", typeName, &owner, 0);
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::FieldTree>{}, owner, builder);
        builder.EndField();
    }
    builder.EndField();
    // The holder has no data of its own, so wrapping changes the tree and leaves the bytes those
    // of the bare owner. A failure here ends this helper but not the calling test.
    ASSERT_TRUE(WriteObjectToBuffer(stored.bytes, owner, 0));
    stored.EndObject();
}

}  // namespace

TEST_F(PlaybackGraphOwnerTest, TheWrappedFormsKeepTheStoredFormInsideOneNamedField)
{
    TestGraphOwner* source = MakeOwner();
    source->SetEnabled(false);
    StoredForm wrapped;
    StoreWrapped(wrapped, *source, PlaybackGraphOwner::WrappedTypeName);
    const FieldTreeIterator field = FieldTree::FindByPath(wrapped.tree.Root(), "graphOwner");
    ASSERT_FALSE(field.IsEnd());
    EXPECT_STREQ(field.TypeName(), PlaybackGraphOwner::WrappedTypeName);
    EXPECT_FALSE(FieldTree::FindByPath(field, EnabledComponent::EnabledFieldName).IsEnd());
    EXPECT_TRUE(FieldTree::FindByPath(wrapped.tree.Root(), EnabledComponent::EnabledFieldName).IsEnd())
        << "the fields sit inside the named field, not beside it";

    struct Case {
        const char* storedType;
        const char* readName;
        bool enabledAfter;
        bool converted;
    };
    const Case cases[] = {
        {PlaybackGraphOwner::WrappedTypeName, "graphOwner", false, false},  // read as stored
        {"OlderOwner", "graphOwner", true, true},                         // another type: converted
        {PlaybackGraphOwner::WrappedTypeName, "missing", true, false},      // absent: untouched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.storedType) + " read as " + c.readName);
        StoredForm stored;
        StoreWrapped(stored, *source, c.storedType);
        TestGraphOwner* reader = MakeOwner();
        convertedCalled = false;
        BoundByName bound(stored);
        // Opens the holder's field by hand, as a holder's own transfer would, and must be matched
        // by the EndField after the read.
        bound.transfer.FindField(CommonString::Root, "Holder", nullptr, true);
        reader->TransferWrappedByName(bound.transfer, c.readName, &RecordConversion);
        bound.transfer.EndField();
        // Shows that reading, converting and not finding the field each leave no field open.
        EXPECT_EQ(bound.transfer.OpenFieldCount(), 0u);
        EXPECT_EQ(reader->IsEnabled(), c.enabledAfter);
        EXPECT_EQ(convertedCalled, c.converted);
        NativeObject::Destroy(reader);
    }
    NativeObject::Destroy(source);
}
