// The per-node lightmap and probe routines, read back from the recording device's built-in
// texture slots and the draw state's keyword word: which of the five lightmap slots a node binds
// and with which bits, the default entries past the arrays, the slot's dimension check and the
// probe test.

#include "render/pipeline/per_draw_state.h"

#include <gtest/gtest.h>

#include "graphics/shaders/global_shader_properties.h"
#include "render/pipeline/lightmap_set.h"
#include "tests/render/render_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Differs from the ids in the fixture's arrays and from 0, which is what a default entry binds, so
// a slot still holding it was not written.
constexpr int32_t Untouched = 999;
// The order is that of Case::expectedSlots below: the baked pair, then the realtime triple. Both
// are read with the same index.
constexpr ShaderPropertyId LightmapSlots[] = {LightmapTextureId::BakedColor, LightmapTextureId::BakedDirectional,
                                              LightmapTextureId::RealtimeColor,
                                              LightmapTextureId::RealtimeDirectional, LightmapTextureId::RealtimeThird};

// Reads results out of plain words: in a texture slot word 0 is the texture id, word 1 its
// dimension and word 2 the dimension the slot expects, while word 0 of drawState.keywords carries
// the lightmap bits. A bind test marks the slots, binds a set from MakeSet and compares the words.
class PerDrawStateTest : public RenderTest {
protected:
    BuiltinTextureSlot& Slot(ShaderPropertyId id) { return device->GetBuiltinValues().textures[ShaderPropertyIndex(id)]; }

    // Every lightmap slot holds a texture no lightmap has, so a test sees which ones a bind wrote.
    void MarkSlots()
    {
        for (ShaderPropertyId id : LightmapSlots)
            Slot(id).words[0] = Untouched;
    }

    // The set of two baked pairs (ids 11/12, 21/22) and four realtime triples (ids 100 + 10 i ..).
    LightmapSet MakeSet(int32_t directionalMode, int32_t mode = 0)
    {
        // The set refers to the fixture's arrays through pointers, so it must not outlive the
        // fixture.
        LightmapSet set;
        set.mode = mode;
        set.directionalMode = directionalMode;
        set.bakedPairs = baked;
        // The counts are the limits for node indices: baked 7 is past 2 and realtime 9 is past 4,
        // so both get the default entry.
        set.bakedCount = 2;
        set.realtimeTriples = realtime;
        set.realtimeCount = 4;
        return set;
    }

    // No id here is 0, so a 0 read back from a slot can only come from a default entry.
    const LightmapTexturePair baked[2] = {{11, 12}, {21, 22}};
    const LightmapTextureTriple realtime[4] = {{100, 101, 102}, {110, 111, 112}, {120, 121, 122}, {130, 131, 132}};
    GlobalShaderProperties drawState;
};

TEST_F(PerDrawStateTest, NodeLightmapsBindTheirSlotsAndKeywordBits)
{
    struct Case {
        const char* what;
        uint16_t baked;
        uint16_t realtime;
        int32_t directionalMode;
        int32_t mode;
        uint32_t keywordsBefore;
        int32_t expectedSlots[5];  // texture id per slot, Untouched when not bound
        uint32_t keywordsAfter;
    };
    // Used as the starting word where a case must show that bits are cleared and not just left
    // unset.
    constexpr uint32_t AllBits = LightmapKeywordBit::Baked | LightmapKeywordBit::DirectionalMode1 |
                                 LightmapKeywordBit::DirectionalMode2 | LightmapKeywordBit::Realtime;
    constexpr int32_t U = Untouched;
    // 0xFFFE and 0xFFFF both mean no lightmap; other values are indices, even past the array. A
    // baked index fills both baked slots whatever the directional mode. A realtime index fills one
    // slot in mode 0, two in mode 1 and three in mode 2, so index 3 gives 130, then 130 and 131,
    // then all of 130 to 132. The directional bits need a lightmap too: the last case has mode 2
    // and ends with none.
    const Case cases[] = {
        {"no baked, realtime 0", 0xFFFE, 0, 0, 0, LightmapKeywordBit::Baked, {U, U, 100, U, U},
         LightmapKeywordBit::Realtime},
        {"realtime 3 with directional mode 2", 0xFFFF, 3, 2, 0, 0, {U, U, 130, 131, 132},
         LightmapKeywordBit::Realtime | LightmapKeywordBit::DirectionalMode2},
        {"realtime 3 with directional mode 1", 0xFFFF, 3, 1, 0, 0, {U, U, 130, 131, U},
         LightmapKeywordBit::Realtime | LightmapKeywordBit::DirectionalMode1},
        {"baked past the array binds the default pair", 7, 0xFFFF, 0, 0, LightmapKeywordBit::Realtime,
         {0, 0, U, U, U}, LightmapKeywordBit::Baked},
        {"realtime past the array binds the default triple", 0xFFFF, 9, 2, 0, 0, {U, U, 0, 0, 0},
         LightmapKeywordBit::Realtime | LightmapKeywordBit::DirectionalMode2},
        {"baked 1 and realtime 0", 1, 0, 0, 0, 0, {21, 22, 100, U, U},
         LightmapKeywordBit::Baked | LightmapKeywordBit::Realtime},
        {"lightmap mode 2 clears both directional bits", 0, 0xFFFF, 1, LightmapSet::NoDirectionalMode, AllBits,
         {11, 12, U, U, U}, LightmapKeywordBit::Baked},
        {"no lightmap at all clears every bit and binds nothing", 0xFFFF, 0xFFFF, 2, 0, AllBits, {U, U, U, U, U}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Marked again for each case, because the bind before it has written some of the slots.
        MarkSlots();
        drawState.keywords.words[0] = c.keywordsBefore | 0x1u;  // a bit of another feature stays
        BindNodeLightmaps(MakeSet(c.directionalMode, c.mode), c.baked, c.realtime, drawState);
        for (int32_t slot = 0; slot < 5; ++slot) {
            EXPECT_EQ(Slot(LightmapSlots[slot]).words[0], c.expectedSlots[slot]) << "slot " << slot;
            // MarkSlots changes word 0 only, so the dimension of a slot that was not bound says
            // nothing and is skipped. A default entry, id 0, still has to carry the lightmap
            // dimension.
            if (c.expectedSlots[slot] != Untouched) {
                EXPECT_EQ(Slot(LightmapSlots[slot]).words[1], LightmapTextureDimension);
            }
        }
        EXPECT_EQ(drawState.keywords.words[0], c.keywordsAfter | 0x1u);
    }
}

TEST_F(PerDrawStateTest, LightmapsWithoutADeviceStillSetTheirBits)
{
    // With no device there are no slots to write, yet the keyword word belongs to the draw state
    // and must come out as it would with one.
    SetThreadGraphicsDevice(nullptr);
    BindNodeLightmaps(MakeSet(2), 0, 1, drawState);
    // Put back before the check, so that the rest of the test and the teardown run with the device
    // again.
    SetThreadGraphicsDevice(device);
    EXPECT_EQ(drawState.keywords.words[0],
              LightmapKeywordBit::Baked | LightmapKeywordBit::Realtime | LightmapKeywordBit::DirectionalMode2);
}

// The slot keeps what it was given even when it reports; only a real texture or dimension that
// the slot does not expect is reported.
TEST_F(PerDrawStateTest, ASlotOfTheWrongDimensionReportsAndStaysBound)
{
    struct Case {
        const char* what;
        int32_t expected;
        uint32_t texture;
        int32_t dimension;
        size_t reports;
    };
    // A report needs a texture or dimension that is not 0, a slot with a definite expectation, and
    // a mismatch between the two. Dimension 40 has no name but must still be reported, so the name
    // lookup has to cope with it.
    const Case cases[] = {
        {"3D in a 2D slot", 2, 55, 3, 1},
        {"3D in a slot of any dimension", BuiltinTextureSlot::AnyDimension, 55, 3, 0},
        {"2D in a 2D slot", 2, 55, 2, 0},
        {"nothing in a 2D slot", 2, 0, 0, 0},
        {"a dimension outside the names", 2, 55, 40, 1},
    };
    const ShaderPropertyId id = LightmapTextureId::RealtimeColor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case starts the count at zero.
        ReportCapture reports;
        BuiltinTextureSlot slot;
        slot.words[2] = c.expected;
        slot.Set(c.texture, c.dimension, 6, id);
        EXPECT_EQ(slot.words[0], int32_t(c.texture));
        EXPECT_EQ(slot.words[1], c.dimension);
        EXPECT_EQ(slot.words[3], 6);
        // Stops the test on a wrong count, so Reports()[0] is not read from an empty list.
        ASSERT_EQ(reports.Count(), c.reports);
        if (c.reports != 0) {
            EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
        }
    }
    ReportCapture reports;
    BuiltinTextureSlot slot;
    slot.words[2] = 2;
    slot.Set(55, 3, 0, id);
    // One single report must name the dimension given, the dimension expected and the shader
    // property.
    EXPECT_EQ(reports.CountContaining({"3D", "2D", ShaderPropertyIDToName(id)}), 1u);
}

TEST_F(PerDrawStateTest, ProbesLightOnlyNodesWithoutLightmaps)
{
    struct Case {
        const char* what;
        uint16_t baked;
        uint16_t realtime;
        uint32_t flags;
        bool probeModeAllowed;
        bool externalAllowed;
        bool uses;
    };
    // Value 1 in the light probe field with the other flag bits clear, so no other flag can decide
    // the result.
    const uint32_t probeMode1 = RendererFlags::WithField(0, RendererFlags::LightProbeShift, 1);
    const uint32_t external = RendererFlags::ExternalProbeDataBit;
    // One lightmap of either kind is enough to rule probes out. Otherwise each flag answers to its
    // own permission: the rows set the two permissions to opposite values, so a routine that mixed
    // them up would fail. Probe mode 1 with only external data allowed is false, for instance.
    const Case cases[] = {
        {"baked 5 with probe mode 1", 5, 0xFFFF, probeMode1, true, true, false},
        {"realtime 0 with probe mode 1", 0xFFFF, 0, probeMode1, true, true, false},
        {"no lightmaps, probe mode 1", 0xFFFF, 0xFFFE, probeMode1, true, false, true},
        {"probe mode not allowed", 0xFFFE, 0xFFFF, probeMode1, false, true, false},
        {"no probe mode", 0xFFFF, 0xFFFF, 0, true, true, false},
        {"external data allowed", 0xFFFF, 0xFFFF, external, false, true, true},
        {"external data not allowed", 0xFFFF, 0xFFFF, external, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderNode node;
        // Index 0 of the node's pair is the baked lightmap and index 1 the realtime one.
        node.lightmapIndices[0] = c.baked;
        node.lightmapIndices[1] = c.realtime;
        node.flags = c.flags;
        EXPECT_EQ(NodeUsesLightProbes(node, c.probeModeAllowed, c.externalAllowed), c.uses);
    }
}

}  // namespace
