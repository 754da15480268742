// The baked-visibility classes: the data asset's block handle across reads and writes, the
// settings' old stored form and the baked visibility source they install, and the portal's open
// state and list.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "files/cache/byte_array_cache_providers.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "render/lighting/visibility_area.h"
#include "render/lighting/visibility_data.h"
#include "render/lighting/visibility_portal.h"
#include "render/lighting/visibility_settings.h"
#include "render/pipeline/baked_visibility_source.h"
#include "render/pipeline/renderer_scene.h"
#include "serialize/object_copy.h"
#include "serialize/transfer_by_name.h"
#include "tests/render/pipeline/fake_visibility_runtime.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/support/report_capture.h"

namespace {

// Blocks are copies of the bytes handed in; every load and release is logged by block content.
class BlockRecordingRuntime : public FakeVisibilityRuntime {
public:
    // Stores a copy of the bytes and hands out the address of that copy. This address is the
    // handle by which the other two methods recognise the block.
    uint8_t* LoadBlock(const void* bytes, size_t count) override
    {
        blocks.push_back(std::vector<uint8_t>(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count));
        log.push_back("load " + std::to_string(count));
        return blocks.back().data();
    }
    // Only logs, and keeps the bytes, so a test may still compare the content of a released block.
    // An address that was never handed out leaves no entry, which makes a wrong release visible as
    // a missing line.
    void ReleaseBlock(uint8_t* block) override
    {
        for (const std::vector<uint8_t>& stored : blocks)
            if (stored.data() == block)
                log.push_back("release " + std::to_string(stored.size()));
    }
    // Finds the block by address and returns its length, or 0 for an address it does not know.
    int32_t GetBlockSize(const uint8_t* block) override
    {
        for (const std::vector<uint8_t>& stored : blocks)
            if (stored.data() == block)
                return int32_t(stored.size());
        return 0;
    }

    // Reserved so that the addresses handed out stay put.
    BlockRecordingRuntime() { blocks.reserve(16); }
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<std::string> log;
};

class VisibilityClassesTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // The interface is global, so the one found here is kept and put back in TearDown for the
        // tests that follow.
        previous = GetVisibilityInterface();
        SetVisibilityInterface(&runtime);
    }
    // The order matters: the settings leave their global slot first, and the fake stays installed
    // until the base class has finished, so that a block released during that clean-up still
    // reaches it.
    void TearDown() override
    {
        SetGlobalManager(VisibilitySettings::Slot, nullptr);
        RenderTest::TearDown();
        SetVisibilityInterface(previous);
    }

    static DynamicArray<uint8_t> Bytes(std::initializer_list<uint8_t> values)
    {
        DynamicArray<uint8_t> bytes(LabelTempThread);
        for (const uint8_t value : values)
            bytes.PushBack(value);
        return bytes;
    }

    // The byte array is gone when this returns. That works because the fake runtime copies what it
    // is given. The load is logged, so tests that count calls clear the log afterwards.
    VisibilityData* MakeData(std::initializer_list<uint8_t> block)
    {
        VisibilityData* data = Produce<VisibilityData>();
        const DynamicArray<uint8_t> bytes = Bytes(block);
        data->LoadBlock(bytes.Data(), bytes.Size());
        return data;
    }

    // Spreads one number over four words, so 10 gives 10, 11, 12, 13. All words differ, so one
    // that is lost or swapped in storing would show.
    static Guid GuidOf(uint32_t word) { return Guid{{word, word + 1, word + 2, word + 3}}; }

    BlockRecordingRuntime runtime;
    VisibilityInterface* previous = nullptr;
};

}  // namespace

TEST_F(VisibilityClassesTest, ASecondReadReleasesTheFirstBlockBeforeLoadingItsOwn)
{
    VisibilityData* source = MakeData({1, 2, 3, 4, 5});
    DynamicArray<uint8_t> written(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(written, *source, 0));
    VisibilityData* read = Produce<VisibilityData>();
    // Making the source logged a load of its own, so the log starts afresh to hold only what the
    // two reads do.
    runtime.log.clear();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, written, 0));
    ASSERT_TRUE(ReadObjectFromBuffer(*read, written, 0));
    // The first read has nothing to release. The second has to let go of the old block before it
    // loads the new one, or the first handle would be lost and never released.
    EXPECT_EQ(runtime.log, (std::vector<std::string>{"load 5", "release 5", "load 5"}));
    ASSERT_NE(read->GetHandle(), nullptr);
    // The first block belongs to the source object, so this compares content: the read object has
    // a different block with the same five bytes.
    EXPECT_EQ(std::memcmp(read->GetHandle(), runtime.blocks.front().data(), 5), 0);
    NativeObject::Destroy(read);
    EXPECT_EQ(runtime.log.back(), "release 5") << "the asset lets go of its block when destroyed";
}

TEST_F(VisibilityClassesTest, WithoutAHandleTheWriteHoldsAZeroLengthBlock)
{
    VisibilityData* empty = Produce<VisibilityData>();
    DynamicArray<uint8_t> written(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(written, *empty, 0));
    // The empty name (count 0), the empty block (count 0), no scenes (count 0).
    ASSERT_EQ(written.Size(), 12u);
    for (const uint8_t byte : written)
        EXPECT_EQ(byte, 0);
    VisibilityData* read = Produce<VisibilityData>();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, written, 0));
    // A block of length zero reads back as no handle at all, and the empty log shows that the
    // runtime is not asked to load nothing.
    EXPECT_EQ(read->GetHandle(), nullptr);
    EXPECT_TRUE(runtime.log.empty());
}

TEST_F(VisibilityClassesTest, AReadByNameWithoutTheBlockKeepsTheHandle)
{
    VisibilityData* data = MakeData({7, 7});
    const uint8_t* handle = data->GetHandle();
    ASSERT_NE(handle, nullptr);
    // Builds a stored form that has a name and scenes but no field for the block, as data with a
    // different layout would.
    StoredFormWriter form(VisibilityData::typeRecord.name, 0, LabelTempThread);
    form.Text("name", "Renamed");
    form.Sequence("scenes", "vector", 0, [](StoredFormWriter&, uint32_t) {});
    form.Finish();
    DynamicArray<uint8_t> bytes(LabelTempThread);
    ASSERT_TRUE(bytes.Resize(uint32_t(form.bytes.size())));
    std::memcpy(bytes.Data(), form.bytes.data(), form.bytes.size());
    ByteArrayReadProvider provider(bytes);
    // Drops the load logged by MakeData, so the empty log at the end speaks for the read alone.
    runtime.log.clear();
    ReadObjectByName(*data, form.tree, provider, 0, form.size, 0);
    EXPECT_STREQ(data->GetName(), "Renamed");
    // A field missing from the data leaves the member as it was. The name changed, so the read did
    // take place, yet the block was neither released nor loaded again.
    EXPECT_EQ(data->GetHandle(), handle);
    EXPECT_TRUE(runtime.log.empty());
}

TEST_F(VisibilityClassesTest, ScenesAreFoundByGuidAndTheirRendererCountsAdd)
{
    VisibilityData* data = Produce<VisibilityData>();
    // A record is renderer offset, renderer count, portal offset, portal count and scene guid.
    // This one has renderers 0 to 2 and a single portal.
    data->EditScenes().PushBack({0, 3, 0, 1, GuidOf(10)});
    data->EditScenes().PushBack({3, 4, 1, 0, GuidOf(20)});
    // Repeats the guid of the record before it with another offset, to show which of the two the
    // search returns.
    data->EditScenes().PushBack({7, 9, 1, 0, GuidOf(20)});
    DynamicArray<uint8_t> written(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(written, *data, 0));
    VisibilityData* read = Produce<VisibilityData>();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, written, 0));
    ASSERT_EQ(read->GetScenes().Size(), 3u);
    // 3 + 4 + 9 = 16: the total takes in each record, also the second one with the same guid.
    EXPECT_EQ(read->GetTotalRendererCount(), 16);
    ASSERT_NE(read->FindScene(GuidOf(20)), nullptr);
    EXPECT_EQ(read->FindScene(GuidOf(20))->rendererOffset, 3) << "the first record of the scene";
    EXPECT_EQ(read->FindScene(GuidOf(30)), nullptr);
}

TEST_F(VisibilityClassesTest, StoredRendererCountsNeitherWrapNorSubtract)
{
    VisibilityData* data = Produce<VisibilityData>();
    // Adding 5 to the largest 32-bit value would overflow a signed integer, which is undefined, so
    // the total must be limited before that happens.
    data->EditScenes().PushBack({0, INT32_MAX, 0, 1, GuidOf(10)});
    data->EditScenes().PushBack({0, 5, 0, 1, GuidOf(20)});
    EXPECT_EQ(data->GetTotalRendererCount(), INT32_MAX) << "the sum stops at the largest count";
    data->EditScenes().Resize(0);
    // Summed plainly, -7 and 4 would give -3. The negative count is left out and 4 remains.
    data->EditScenes().PushBack({0, -7, 0, 1, GuidOf(10)});
    data->EditScenes().PushBack({0, 4, 0, 1, GuidOf(20)});
    EXPECT_EQ(data->GetTotalRendererCount(), 4) << "a negative count counts nothing";
}

TEST_F(VisibilityClassesTest, OldSettingsWithAnInlineBlockGetOneErrorAndDropTheBytes)
{
    // Both versions store the bytes inline and both lose them, but only version 1 brings a report;
    // version 2 is read in silence.
    for (const int32_t version : {1, 2}) {
        SCOPED_TRACE(version);
        StoredFormWriter form(VisibilitySettings::typeRecord.name, version, LabelTempThread);
        // The guid is written as four separate words, and it has to arrive although the block
        // after it is dropped.
        form.Begin("sceneGuid", Guid::TypeName);
        for (const char* word : {"data[0]", "data[1]", "data[2]", "data[3]"})
            form.UInt(word, 7);
        form.End();
        // Writes the bytes 1, 2 and 3 with their count in front.
        form.Sequence("bakedData", "vector", 3, [](StoredFormWriter& writer, uint32_t index) {
            const uint8_t byte = uint8_t(index + 1);
            writer.Scalar("data", CommonString::UInt8, &byte, 1);
        });
        // Three bytes leave the stream off a 4-byte boundary, so it is padded as the format
        // expects after a byte array.
        form.Align();
        form.Finish();
        DynamicArray<uint8_t> bytes(LabelTempThread);
        ASSERT_TRUE(bytes.Resize(uint32_t(form.bytes.size())));
        std::memcpy(bytes.Data(), form.bytes.data(), form.bytes.size());
        ByteArrayReadProvider provider(bytes);
        VisibilitySettings* settings = Produce<VisibilitySettings>();
        // Starts after the object is made, so only reports from the read itself are counted.
        ReportCapture reports;
        ReadObjectByName(*settings, form.tree, provider, 0, form.size, 0);
        EXPECT_EQ(settings->GetSceneGuid(), (Guid{{7, 7, 7, 7}}));
        if (version == 1) {
            ASSERT_EQ(reports.Count(), 1u);
            EXPECT_NE(reports.Reports()[0].text.find(VisibilitySettings::OldFormatMessage), std::string::npos);
        } else {
            EXPECT_EQ(reports.Count(), 0u);
        }
        EXPECT_TRUE(runtime.log.empty()) << "the inline bytes never reach the runtime";
    }
}

TEST_F(VisibilityClassesTest, TheSourceHandsOverTheActiveDataAndEveryScenePlacedInIt)
{
    ASSERT_NE(GetBakedVisibilitySource(), nullptr);
    VisibilityData* shared = MakeData({9, 9, 9});
    shared->EditScenes().PushBack({0, 2, 0, 0, GuidOf(100)});
    shared->EditScenes().PushBack({2, 1, 0, 0, GuidOf(200)});
    VisibilityData* other = MakeData({4});
    // Makes the settings of one scene. They refer to the data by instance id, so two scenes belong
    // together when they name the same id.
    const auto settingsOf = [&](VisibilityData* data, uint32_t guidWord, std::vector<int32_t> renderers) {
        VisibilitySettings* settings = Produce<VisibilitySettings>();
        settings->SetBakedContents(GuidOf(guidWord), data->GetInstanceId(), renderers);
        return settings;
    };
    VisibilitySettings* first = settingsOf(shared, 100, {501, 502});
    settingsOf(shared, 200, {601});
    settingsOf(other, 300, {701});
    // Only the first settings are active. The other two must be judged by the data they refer to
    // and not by this slot.
    SetGlobalManager(VisibilitySettings::Slot, first);

    BakedVisibilitySource& source = *GetBakedVisibilitySource();
    EXPECT_EQ(source.GetBlockHandle(), shared->GetHandle());
    const std::vector<BakedSceneRecord> records = source.GetSceneRecords();
    ASSERT_EQ(records.size(), 2u);
    // The second record starts at renderer 2, after the two of the first scene, and has one
    // renderer.
    EXPECT_EQ(records[1].firstIndex, 2);
    EXPECT_EQ(records[1].count, 1);
    std::vector<std::vector<int32_t>> placed;
    // The scene with guid 300 is loaded as well but uses other data, so its renderer 701 must not
    // appear. The lists are sorted because the test does not depend on the order in which scenes
    // are visited.
    for (const LoadedBakedScene& scene : source.GetLoadedScenes())
        placed.push_back(scene.staticRendererIds);
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(placed, (std::vector<std::vector<int32_t>>{{501, 502}, {601}})) << "the other data's scene stays out";

    // With no active settings there is no data to offer, so the source answers with a null handle
    // although the assets still exist.
    SetGlobalManager(VisibilitySettings::Slot, nullptr);
    EXPECT_EQ(source.GetBlockHandle(), nullptr);
}

// Binding numbers each placed scene's portals from its record's portal offset and sends their
// states; a portal past the record's count gets no index, and dropping the binding takes every
// index back.
TEST_F(VisibilityClassesTest, BindingNumbersThePortalsOfEachPlacedSceneAndDroppingItResetsThem)
{
    // Makes an entity with a portal and loads it, which puts the portal on the list. The open
    // state is set before binding, so it is only stored and has to be sent when the scene is
    // bound.
    const auto makePortal = [](bool open) {
        Entity* entity = Entity::CreateWithComponents("portal", {"Transform", "VisibilityPortal"});
        auto* portal = static_cast<VisibilityPortal*>(entity->QueryComponentByTypeRange(VisibilityPortal::typeRecord));
        portal->OnLoaded(LoadMode::InPlace);
        portal->SetOpen(open);
        return portal;
    };
    VisibilityPortal* first = makePortal(true);
    VisibilityPortal* second = makePortal(false);
    VisibilityPortal* extra = makePortal(true);
    VisibilityPortal* otherScene = makePortal(false);
    VisibilityData* data = MakeData({1, 2});
    // Portal offset 3 and count 2 give the first scene's portals the indices 3 and 4. Its third
    // portal lies past the count and gets -1.
    data->EditScenes().PushBack({0, 0, 3, 2, GuidOf(100)});
    // Offset 0 and count 1: this scene's only portal gets index 0, although its settings are not
    // the active ones.
    data->EditScenes().PushBack({0, 0, 0, 1, GuidOf(200)});
    VisibilitySettings* active = Produce<VisibilitySettings>();
    active->SetBakedContents(GuidOf(100), data->GetInstanceId(), {},
                             {first->GetInstanceId(), second->GetInstanceId(), extra->GetInstanceId()});
    Produce<VisibilitySettings>()->SetBakedContents(GuidOf(200), data->GetInstanceId(), {},
                                                    {otherScene->GetInstanceId()});
    SetGlobalManager(VisibilitySettings::Slot, active);
    // The runtime needs five portals, since the highest index used is 3 + 2 - 1 = 4.
    runtime.portalCount = 5;
    runtime.portalChanges.clear();

    RendererScene& scene = *RendererScene::Get();
    scene.BindBakedVisibility();
    ASSERT_TRUE(scene.IsBound());
    EXPECT_EQ(first->GetPortalIndex(), 3);
    EXPECT_EQ(second->GetPortalIndex(), 4);
    EXPECT_EQ(extra->GetPortalIndex(), -1);
    EXPECT_EQ(otherScene->GetPortalIndex(), 0);
    std::vector<std::pair<uint32_t, bool>> sent;
    for (const FakeVisibilityRuntime::PortalChange& change : runtime.portalChanges) {
        // Each change must go to the gate states that this scene owns, since that is what its own
        // queries read.
        EXPECT_EQ(change.gates, scene.GetPortalStates());
        sent.emplace_back(change.portal, change.open);
    }
    // The order of sending is not fixed, so the pairs are sorted by index before the comparison.
    // The portal without an index must have sent nothing, hence three pairs and not four.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::pair<uint32_t, bool>>{{0, false}, {3, true}, {4, false}}));

    // A change now reaches the portal's gate.
    runtime.portalChanges.clear();
    second->SetOpen(true);
    ASSERT_EQ(runtime.portalChanges.size(), 1u);
    EXPECT_EQ(runtime.portalChanges[0].portal, 4u);

    // Releasing sets the indices back to -1. A portal that kept its old one would go on changing
    // gates of a binding that no longer exists.
    scene.ReleaseBakedVisibility();
    for (VisibilityPortal* portal : {first, second, extra, otherScene})
        EXPECT_EQ(portal->GetPortalIndex(), -1);
    runtime.portalChanges.clear();
    // The portal is still changed, but without an index there is no gate to tell.
    second->SetOpen(false);
    EXPECT_TRUE(runtime.portalChanges.empty());
}

TEST_F(VisibilityClassesTest, APortalOnAnInactiveEntityIsOpenAndAClosedOneWithoutIndexOnlyStoresTheByte)
{
    Entity* entity = Entity::CreateWithComponents("portal", {"Transform", "VisibilityPortal"});
    auto* portal = static_cast<VisibilityPortal*>(entity->QueryComponentByTypeRange(VisibilityPortal::typeRecord));
    ASSERT_NE(portal, nullptr);
    // Loading is what lists the portal here, as the next check shows.
    portal->OnLoaded(LoadMode::InPlace);
    EXPECT_TRUE(portal->IsListed());
    portal->SetOpen(false);
    EXPECT_FALSE(portal->GetOpen());
    EXPECT_FALSE(portal->IsEffectivelyOpen());
    EXPECT_TRUE(runtime.portalChanges.empty());
    // Switching the entity off takes the portal off the list and makes it count as open, so a
    // closed portal that is no longer active does not block the view.
    entity->SetActive(false);
    EXPECT_TRUE(portal->IsEffectivelyOpen());
    EXPECT_FALSE(portal->IsListed());
    EXPECT_FALSE(portal->GetOpen()) << "the stored byte stays";
}

TEST_F(VisibilityClassesTest, AreasAndPortalsKeepTheirBoxesThroughTheirStoredForms)
{
    VisibilityArea* area = Produce<VisibilityArea>();
    // Reset gives a new object its defaults: a box of one unit on each side and the flag set.
    area->Reset();
    EXPECT_EQ(area->GetSize(), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(area->GetVolumeFlag());
    DynamicArray<uint8_t> written(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(written, *area, 0));
    // The entity reference (12 bytes), size, center, the flag aligned.
    EXPECT_EQ(written.Size(), 12u + 12u + 12u + 4u);
    VisibilityPortal* portal = Produce<VisibilityPortal>();
    portal->Reset();
    EXPECT_EQ(portal->GetPortalIndex(), -1);
    // The same buffer is used again. It held the area's 40 bytes, and the portal's size is 40 and
    // not 80, so a write replaces the old content.
    ASSERT_TRUE(WriteObjectToBuffer(written, *portal, 0));
    // The entity reference, the open byte aligned, center, size.
    EXPECT_EQ(written.Size(), 12u + 4u + 12u + 12u);
    // Byte 12 follows the entity reference and is the open state, so a portal is open after Reset.
    EXPECT_EQ(written[12], 1);
}
