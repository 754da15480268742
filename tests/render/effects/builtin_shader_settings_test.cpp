/*
 * Checks the built-in shader settings through their public calls: installation in the global
 * manager table, slot lookup, reset, the stored byte layout and shader warm-up. Most tests make a
 * fresh manager, change slots or tiers through it and read the result back from the same object or
 * from a copy filled out of a buffer. The table is shared between tests, so the one that installs
 * a manager there also takes it out again. The last test covers the release of the renderer
 * scene's entries.
 */
#include "render/effects/builtin_shader_settings.h"

#include <gtest/gtest.h>

#include <cstring>

#include "objects/global_manager_table.h"
#include "render/renderers/renderer.h"
#include "render/pipeline/renderer_scene.h"
#include "runtime/engine_sequence.h"
#include "serialize/object_copy.h"
#include "tests/render/render_test_support.h"

namespace {

// Copies the bytes out because an offset in a byte buffer need not be aligned for an int32_t.
// There is no range check: offset + 4 must not exceed the buffer's size.
int32_t ReadInt32(const DynamicArray<uint8_t>& bytes, uint32_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.Data() + offset, 4);
    return value;
}

class BuiltinShaderSettingsTest : public RenderTest {
protected:
    BuiltinShaderSettings* Make() { return Produce<BuiltinShaderSettings>(); }
};

}  // namespace

TEST_F(BuiltinShaderSettingsTest, RegisteredUnderTheSlotName)
{
    GlobalManagerTable::InitialiseSlotTypes();
    EXPECT_EQ(GlobalManagerTable::Get().slotTypes[BuiltinShaderSettings::Slot], &BuiltinShaderSettings::typeRecord);
    BuiltinShaderSettings* manager = Make();
    SetGlobalManager(BuiltinShaderSettings::Slot, manager);
    EXPECT_EQ(GetManager6(), manager);
    // The table holds a plain pointer, so the slot is emptied before the manager made for this
    // test goes away.
    SetGlobalManager(BuiltinShaderSettings::Slot, nullptr);
}

TEST_F(BuiltinShaderSettingsTest, SlotNumbersOutsideTheRangeGiveSlotZero)
{
    BuiltinShaderSettings* manager = Make();
    EXPECT_EQ(manager->GetSlot(8), manager->GetSlot(0));
    // The cast gives 4294967295, the largest slot number, so the range check has to hold for the
    // whole unsigned range and not just for the first number past the end.
    EXPECT_EQ(manager->GetSlot(uint32_t(-1)), manager->GetSlot(0));
    EXPECT_NE(manager->GetSlot(7), manager->GetSlot(0));
}

TEST_F(BuiltinShaderSettingsTest, ResetKeepsShadersAndSetsEveryModeToOne)
{
    BuiltinShaderSettings* manager = Make();
    // Each slot gets its own id, 100 to 107, so a reset that mixed up or cleared shaders would
    // show; mode 0 differs from the 1 that the reset must write.
    for (uint32_t slot = 0; slot < 8; ++slot) {
        manager->GetSlot(slot)->shader.instanceId = int32_t(100 + slot);
        manager->GetSlot(slot)->mode = 0;
    }
    manager->Tier(1).renderingPath = 3;
    manager->Reset();
    for (uint32_t slot = 0; slot < 8; ++slot) {
        EXPECT_EQ(manager->GetSlot(slot)->shader.instanceId, int32_t(100 + slot));
        EXPECT_EQ(manager->GetSlot(slot)->mode, 1);
    }
    EXPECT_EQ(manager->Tier(1).renderingPath, 0u);
    EXPECT_EQ(manager->GetDefaultMaterial(true).instanceId, 0);
}

TEST_F(BuiltinShaderSettingsTest, StreamHoldsTheSlotsInTheirStoredOrderAndReadsBack)
{
    BuiltinShaderSettings* manager = Make();
    for (uint32_t slot = 0; slot < 8; ++slot)
        manager->GetSlot(slot)->mode = int32_t(10 + slot);
    manager->Tier(2).renderingPath = 2;
    manager->Tier(2).switchFlag = 1;
    DynamicArray<uint8_t> bytes(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(bytes, *manager, 0));

    // Each slot: mode (4 bytes), then a 12-byte reference.
    const int32_t storedOrder[] = {0, 1, 3, 2, 4, 5, 6, 7};
    // Slots 2 and 3 trade places in the stream: i = 2 reads offset 32 and finds 13, the mode of
    // slot 3. Saved data depends on this order, so it must not follow the slot numbers.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(ReadInt32(bytes, i * 16), 10 + storedOrder[i]) << i;
    // Two empty lists, a reference, then the three tiers of 8 bytes.
    EXPECT_EQ(bytes.Size(), 8u * 16 + 4 + 4 + 12 + 3 * 8);

    // The copy starts with none of the modes set above, so matching values can come from the
    // buffer alone. It also shows that the read undoes the swap of slots 2 and 3.
    BuiltinShaderSettings* copy = Make();
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, 0));
    for (uint32_t slot = 0; slot < 8; ++slot)
        EXPECT_EQ(copy->GetSlot(slot)->mode, int32_t(10 + slot));
    EXPECT_EQ(copy->Tier(2).renderingPath, 2u);
    EXPECT_EQ(copy->Tier(2).switchFlag, 1);
}

TEST_F(BuiltinShaderSettingsTest, WarmUpResolvesTheLiveObjectsAndSkipsTheRest)
{
    BuiltinShaderSettings* manager = Make();
    BuiltinShaderSettings* live = Make();
    // Of the three entries, the zero reference and the unknown id are passed over without ending
    // the walk, so the count is 1.
    manager->WarmUpObjects().PushBack(ObjectRef{0});
    manager->WarmUpObjects().PushBack(ObjectRef{live->GetInstanceId()});
    manager->WarmUpObjects().PushBack(ObjectRef{123456});  // neither live nor loadable
    EXPECT_EQ(WarmUpShaderVariants(*manager), 1);
}

TEST_F(BuiltinShaderSettingsTest, ReleasingTheRendererSceneEmptiesIt)
{
    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    // The renderer must be in the scene first, or the empty scene checked below would prove
    // nothing.
    ASSERT_GE(renderer->GetSceneIndex(), 0);
    ASSERT_GT(RendererScene::Get()->Count(), 0u);
    ReleaseRendererSceneEntries();
    EXPECT_EQ(RendererScene::Get()->Count(), 0u);
    // The release also resets the renderer's own index; an old index would point at an entry that
    // no longer exists.
    EXPECT_EQ(renderer->GetSceneIndex(), -1);
}
