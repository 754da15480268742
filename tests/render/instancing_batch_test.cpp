// Instanced batches: what a pass's programs declare, which per-draw sheets can be instanced, the
// split of a node run into groups and runs, the per-instance values written, drawing a sheet in
// chunks, and the support flag.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "graphics/graphics_caps.h"
#include "graphics/null_graphics_device_impl.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shader_program_parameters.h"
#include "render/instancing_batch.h"

namespace {

// Red sets component 0 and the base blue component 2, so one component is enough to tell a node's
// own tint from one filled in from the base sheet.
const float Red[4] = {1, 0, 0, 1};
const float BaseBlue[4] = {0, 0, 1, 1};

// Records what each applied sheet held and the instance count of each draw.
class CaptureDevice final : public NullGraphicsDevice {
public:
    // An empty vector or a zero count means the sheet lacked that array. The tests use this to
    // tell the sheets applied in one draw apart.
    struct Applied {
        std::vector<float> colours;   // the "tint" array
        std::vector<float> matrices;  // the world-matrix array
        uint32_t inverseCount = 0;
    };
    std::vector<Applied> applied;
    std::vector<int32_t> draws;

    // Copies the values instead of keeping the pointer, since the sheet may be refilled or gone by
    // the time a test looks.
    void ApplyPropertySheet(const PropertySheet* sheet) override
    {
        Applied a;
        // Each lookup overwrites this, so it is used right after the call that set it: 4 floats
        // for each vector, 16 for each matrix.
        uint32_t count = 0;
        if (const auto* c = static_cast<const float*>(
                sheet->GetArrayValues(PropertyKind::Vector, ShaderPropertyNameToID("tint"), &count)))
            a.colours.assign(c, c + count * 4);
        if (const auto* m = static_cast<const float*>(
                sheet->GetArrayValues(PropertyKind::Matrix, InstanceWorldMatricesId(), &count)))
            a.matrices.assign(m, m + count * 16);
        sheet->GetArrayValues(PropertyKind::Matrix, InstanceInverseWorldMatricesId(), &a.inverseCount);
        applied.push_back(a);
    }
    void DrawBuffers(GraphicsBuffer*, const VertexStreamSource*, int32_t, const DeviceDrawRange*, int32_t,
                     const VertexDeclaration*, int32_t instanceCount) override
    {
        draws.push_back(instanceCount);
    }
};

// A vertex stage with an instancing buffer of world matrices (100), inverses (80), a fade (60)
// and a tint (given size); plain parameters tint and gloss.
struct FixtureStages {
    ShaderProgramParameters vertex;
    ShaderProgramParameters fragment;
    // Points at the fixture's own members, so a copy of the fixture would still refer to the
    // original's stages. The null in the middle makes Build pass over stages that have no program.
    const ShaderProgramParameters* stages[ShaderStageCount] = {&vertex, nullptr, &fragment};

    explicit FixtureStages(int32_t tintArraySize)
    {
        const int32_t buffer = vertex.AddConstantBuffer("perInstance", 0, ConstantBufferModeFill, true);
        vertex.AddMatrix("instanceWorldMatrices", 0, 100, 0, 4, 4, buffer, nullptr);
        vertex.AddMatrix("instanceInverseWorldMatrices", 0, 80, 0, 4, 4, buffer, nullptr);
        vertex.AddValue("instanceFade", 0, 60, 0, 1, buffer, nullptr);
        // The tint sits in a second buffer in another stage, so Build has to look through all
        // stages to find the smallest array.
        fragment.AddValue("tint", 0, tintArraySize, 0, 4, fragment.AddConstantBuffer("perInstanceToo", 0, 0, true),
                          nullptr);
        // The same name once more as a plain parameter, with no array and buffer index -1. Build
        // must keep one entry for the id, and the per-instance declaration wins.
        fragment.AddValue("tint", 0, 0, 0, 4, -1, nullptr);
        fragment.AddValue("gloss", 0, 0, 0, 1, -1, nullptr);
    }
};

TEST(InstancingBatch, BuildReadsTheSmallestArrayAndOneEntryPerId)
{
    FixtureStages fixture(50);
    InstancingBatch batch;
    batch.Build(fixture.stages);
    // The arrays hold 100, 80, 60 and 50 elements. One draw indexes all of them with the same
    // instance number, so the shortest sets the limit.
    EXPECT_EQ(batch.maxInstances, 50u);
    EXPECT_TRUE(batch.needsWorldMatrices && batch.needsInverseWorldMatrices && batch.needsFadeValue);
    // Tint and gloss only: the matrices and the fade are tracked by the needs flags instead of the
    // property list.
    ASSERT_EQ(batch.properties.Size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const InstancedProperty& p = batch.properties[i];
        if (p.id == ShaderPropertyNameToID("tint"))
            EXPECT_EQ(p.kind, InstancedPropertyKind::Vector);
        else
            EXPECT_EQ(p.kind, InstancedPropertyKind::Plain) << "gloss";
    }
    // World matrix, inverse, fade and tint; gloss is plain and does not count.
    EXPECT_EQ(batch.perInstancePropertyCount, 4u);
    // The tint's 4 floats take 16 bytes, each matrix's 16 floats take 64 and the fade takes 4, 148
    // in all.
    EXPECT_EQ(batch.bytesPerInstance, 16u + 64 + 64 + 4);

    // A pass without instancing buffers cannot be instanced.
    ShaderProgramParameters plain;
    plain.AddValue("gloss", 0, 0, 0, 1, -1, nullptr);
    const ShaderProgramParameters* stages[ShaderStageCount] = {&plain};
    // Builds into the batch used above, so results of the earlier build have to be cleared and not
    // added to.
    batch.Build(stages);
    EXPECT_EQ(batch.maxInstances, 0u);
    EXPECT_FALSE(batch.needsWorldMatrices);
    EXPECT_EQ(batch.properties.Size(), 1u);
}

TEST(InstancingBatch, OnlySheetsOfSingleListedKindsAreCompatible)
{
    FixtureStages fixture(50);
    InstancingBatch batch;
    batch.Build(fixture.stages);
    struct Case {
        const char* what;
        void (*fill)(PropertySheet&);
        bool compatible;
    };
    // A value fits if it can go into the per-instance array of its id and kind, or if the programs
    // do not list its id at all. A plain parameter has one value for the whole draw, so nodes that
    // set their own cannot share it.
    const Case cases[] = {
        {"per-instance vector", [](PropertySheet& s) { s.SetVector(ShaderPropertyNameToID("tint"), Red); }, true},
        {"unlisted float", [](PropertySheet& s) { s.SetFloat(ShaderPropertyNameToID("unlisted"), 1); }, true},
        {"plain parameter", [](PropertySheet& s) { s.SetFloat(ShaderPropertyNameToID("gloss"), 1); }, false},
        {"listed id of another kind", [](PropertySheet& s) { s.SetFloat(ShaderPropertyNameToID("tint"), 1); }, false},
        {"texture", [](PropertySheet& s) { s.SetTexture(ShaderPropertyNameToID("albedo"), 7, 2); }, false},
        {"array value", [](PropertySheet& s) { s.SetArray(PropertyKind::Vector, ShaderPropertyNameToID("tint"), Red, 1); },
         false},
    };
    for (const Case& c : cases) {
        PropertySheet sheet;
        c.fill(sheet);
        EXPECT_EQ(batch.IsSheetCompatible(sheet), c.compatible) << c.what;
    }
}

TEST(InstancingBatch, SplitsRunsIntoGroupsAndRuns)
{
    InstancingBatch batch;
    // Set by hand without a Build, since the split needs the limit but no shader.
    batch.maxInstances = 2;
    RenderNode nodes[5];
    // One mesh for all nodes, so the splits below come from the limit, the submesh or the lighting
    // key alone.
    for (RenderNode& node : nodes)
        node.meshKey = 1;
    RenderNodeRunItem items[5] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    DynamicArray<InstanceGroup> groups(LabelTempThread);
    DynamicArray<InstanceRun> runs(LabelTempThread);

    // A group of exactly m items followed by more: a new group and a new instance sheet.
    batch.SplitIntoGroups(nodes, items, 5, groups, runs);
    // Five items with a limit of 2 give groups of 2, 2 and 1. A slot counts positions within one
    // instance sheet, so it starts again from 0 for each new sheet.
    ASSERT_EQ(groups.Size(), 3u);
    ASSERT_EQ(runs.Size(), 3u);
    EXPECT_EQ(groups[1].firstItem, 2u);
    EXPECT_EQ(groups[1].slot, 0u);
    EXPECT_EQ(groups[2].itemCount, 1u);
    EXPECT_EQ(runs[0].meshChanged, 1);
    EXPECT_EQ(runs[1].slot, 0u);
    EXPECT_EQ(runs[1].meshChanged, 0);  // only the sheet was full

    // A submesh change inside a group: one group, two runs, the second at a non-zero slot.
    batch.maxInstances = 8;
    items[2].submesh = items[3].submesh = 1;
    nodes[3].lightingKey = 9;  // a new group, the run goes on
    // The arrays still hold the first split; the sizes checked below show that they are emptied
    // before being filled. Only four of the five items are passed.
    batch.SplitIntoGroups(nodes, items, 4, groups, runs);
    ASSERT_EQ(groups.Size(), 2u);
    EXPECT_EQ(groups[0].itemCount, 3u);
    // Items 0 to 2 take slots 0 to 2, so the group opened by the lighting key goes on at slot 3 of
    // the same sheet.
    EXPECT_EQ(groups[1].slot, 3u);
    ASSERT_EQ(runs.Size(), 2u);
    EXPECT_EQ(runs[1].firstItem, 2u);
    // The submesh changes at item 2, which is also slot 2, and the run carries on over the group
    // border to item 3.
    EXPECT_EQ(runs[1].slot, 2u);
    EXPECT_EQ(runs[1].itemCount, 2u);
    EXPECT_EQ(runs[1].meshChanged, 1);

    batch.maxInstances = 0;
    batch.SplitIntoGroups(nodes, items, 4, groups, runs);
    EXPECT_EQ(groups.Size(), 0u);
}

TEST(InstancingBatch, FadeValues)
{
    struct Case {
        float fade, expected;
    };
    // The sign is dropped and the value rounded down to sixteenths: 0.3 * 16 = 4.8 becomes 4,
    // giving 0.25. The top is 15/16, so 100 never reaches a full 1.
    const Case cases[] = {{-0.25f, 0.25f}, {0.5f, 0.5f}, {0.3f, 4.0f / 16}, {100.0f, 15.0f / 16}};
    for (const Case& c : cases)
        EXPECT_EQ(InstanceFadeSlotValue(c.fade), c.expected) << c.fade;
    // Zero comes back as negative zero. An equality check could not show this, as both zeros
    // compare equal.
    EXPECT_TRUE(std::signbit(InstanceFadeSlotValue(0.0f)));
}

TEST(InstancingBatch, FillWritesNodeValuesOrTheBaseSheets)
{
    FixtureStages fixture(50);
    InstancingBatch batch;
    batch.Build(fixture.stages);
    PropertySheet base;
    base.SetVector(ShaderPropertyNameToID("tint"), BaseBlue);
    // The batch holds only a pointer, so the base sheet has to stay alive while the batch fills
    // from it.
    batch.baseSheet = &base;
    PropertySheet own;
    own.SetVector(ShaderPropertyNameToID("tint"), Red);
    RenderNode nodes[2];
    nodes[0].perDrawSheet = &own;
    nodes[0].fadeValue = -0.5f;
    // Node 1 has no sheet of its own and a scale of 2, so it tests both the fallback tint and an
    // inverse that differs from the matrix.
    nodes[1].worldMatrix.SetScale(Vector3f(2, 2, 2));
    const RenderNodeRunItem items[2] = {{0, 0}, {1, 0}};

    PropertySheet sheet;
    batch.NewInstanceSheet(sheet, 3);
    // The last argument shifts where the group is written: two items starting at slot 1 fill slots
    // 1 and 2 of the three.
    batch.FillInstanceSheet(sheet, nodes, items, InstanceGroup{0, 2, 0}, 1);
    uint32_t count = 0;
    const auto* tint =
        static_cast<const float*>(sheet.GetArrayValues(PropertyKind::Vector, ShaderPropertyNameToID("tint"), &count));
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(tint[0], 0.0f);  // slot 0 untouched
    EXPECT_EQ(tint[4], 1.0f);  // node 0's own red
    EXPECT_EQ(tint[8 + 2], 1.0f);  // node 1 takes the base blue
    const auto* fade = static_cast<const float*>(sheet.GetArrayValues(PropertyKind::Float, InstanceFadeId(), &count));
    // Node 0's fade of -0.5 is stored as InstanceFadeSlotValue gives it, without the sign.
    EXPECT_EQ(fade[1], 0.5f);
    const auto* inverse = static_cast<const float*>(
        sheet.GetArrayValues(PropertyKind::Matrix, InstanceInverseWorldMatricesId(), &count));
    // Slot 2 starts at float 32; its first element is the inverse x scale, 1 / 2.
    EXPECT_EQ(inverse[2 * 16], 0.5f);
}

TEST(InstancingBatch, DrawWithSheetSplitsIntoChunksAndPadsShortArrays)
{
    struct Case {
        uint32_t tintLength;
        bool firstDirect;
    };
    // With four tints the first chunk of four is fully covered. With three it is one short, which
    // forces a chunk sheet to be built.
    for (const Case c : {Case{4, true}, Case{3, false}}) {
        FixtureStages fixture(4);
        InstancingBatch batch;
        batch.Build(fixture.stages);
        // Switched off because inverses would be applied as a further sheet and upset the count of
        // applied sheets below.
        batch.needsInverseWorldMatrices = 0;
        ASSERT_EQ(batch.maxInstances, 4u);
        PropertySheet base;
        base.SetVector(ShaderPropertyNameToID("tint"), BaseBlue);
        batch.baseSheet = &base;

        // n = 2.5 m instances.
        std::vector<float> matrices(10 * 16, 0.0f);
        for (uint32_t i = 0; i < 10; ++i)
            matrices[i * 16 + 12] = float(i);  // x translation names the instance
        std::vector<float> tints(c.tintLength * 4, 1.0f);
        PropertySheet sheet;
        sheet.SetArray(PropertyKind::Matrix, InstanceWorldMatricesId(), matrices.data(), 10);
        sheet.SetArray(PropertyKind::Vector, ShaderPropertyNameToID("tint"), tints.data(), c.tintLength);

        CaptureDevice device;
        batch.DrawWithSheet(device, sheet, InstancedDrawBuffers{}, nullptr);
        EXPECT_EQ(device.draws, (std::vector<int32_t>{4, 4, 2}));
        // The offset sheet, then one sheet per chunk.
        ASSERT_EQ(device.applied.size(), 4u);
        // Drawn directly, the first chunk applies the caller's sheet with all ten matrices
        // although it draws four instances. Built as a chunk, the sheet holds only its own four.
        EXPECT_EQ(device.applied[1].matrices.size(), (c.firstDirect ? 10u : 4u) * 16) << c.tintLength;
        if (!c.firstDirect) {
            // Instance 3 has no tint in the array of three. The caller's tints are all ones, so
            // this component alone would not tell them from the blue; the built sheet's size is
            // checked above.
            EXPECT_EQ(device.applied[1].colours[3 * 4 + 2], 1.0f);  // padded from the base blue
        }
        const CaptureDevice::Applied& second = device.applied[2];
        ASSERT_EQ(second.colours.size(), 16u);
        EXPECT_EQ(second.colours[0], 0.0f);  // beyond the array: base blue (0, 0, 1, 1)
        EXPECT_EQ(second.colours[2], 1.0f);
        // The second chunk begins at instance 4, so its first matrix carries x = 4.
        EXPECT_EQ(second.matrices[12], 4.0f);
        EXPECT_EQ(device.applied[3].matrices.size(), 2u * 16);
        // The last chunk holds instances 8 and 9, and its arrays are cut to two elements.
        EXPECT_EQ(device.applied[3].matrices[16 + 12], 9.0f);
    }
}

// At namespace scope because the callback is a plain function pointer and has nowhere to keep a
// count. Tests reset it before drawing.
int drawBufferQueries = 0;
bool FixtureDrawBuffers(const RenderNode& node, uint32_t, uint32_t, InstancedDrawBuffers&, const DeviceDrawRange*&)
{
    ++drawBufferQueries;
    // A node with mesh key 0 stands for one without draw buffers; returning false makes the caller
    // skip its runs.
    return node.meshKey != 0;
}

TEST(InstancingBatch, DrawNodesFillsOneSheetPerMaxInstancesAndDrawsEachRun)
{
    FixtureStages fixture(2);
    InstancingBatch batch;
    batch.Build(fixture.stages);
    ASSERT_EQ(batch.maxInstances, 2u);
    RenderNode nodes[5];
    for (uint32_t i = 0; i < 5; ++i) {
        nodes[i].meshKey = 1;
        // The x translation names the node, as the captured matrices are later told apart by it.
        nodes[i].worldMatrix.Get(0, 3) = float(i);
    }
    const RenderNodeRunItem items[5] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}};
    CaptureDevice device;
    drawBufferQueries = 0;
    batch.DrawNodes(device, nodes, items, 5, InstancedPassState{1, &FixtureDrawBuffers});
    // Runs: item 0; item 1 (new submesh, slot 1); items 2-3 and item 4 (sheets full).
    EXPECT_EQ(device.draws, (std::vector<int32_t>{1, 1, 2, 1}));
    // The callback is asked again only when the mesh or submesh changes, at items 0 and 1. Runs
    // that begin because a sheet was full reuse the buffers found before.
    EXPECT_EQ(drawBufferQueries, 2);
    std::vector<size_t> sheetSizes;
    // Sheets without world matrices, such as the offset sheets, are left out, which leaves one
    // entry per instance sheet.
    for (const CaptureDevice::Applied& a : device.applied)
        if (!a.matrices.empty())
            sheetSizes.push_back(a.matrices.size() / 16);
    EXPECT_EQ(sheetSizes, (std::vector<size_t>{2, 2, 1}));
    EXPECT_EQ(device.applied.back().matrices.size(), 0u);  // the offset sheet comes last
    // Just before the final offset sheet comes the third instance sheet, whose only matrix is node
    // 4's.
    EXPECT_EQ(device.applied[device.applied.size() - 2].matrices[12], 4.0f);

    // Without draw buffers the runs are skipped; the sheets are still built.
    for (RenderNode& node : nodes)
        node.meshKey = 0;
    device.draws.clear();
    batch.DrawNodes(device, nodes, items, 5, InstancedPassState{1, &FixtureDrawBuffers});
    EXPECT_TRUE(device.draws.empty());
}

TEST(InstancingBatch, InversesAndLackingPropertiesAndEmptyBatches)
{
    FixtureStages fixture(4);
    InstancingBatch batch;
    batch.Build(fixture.stages);
    std::vector<float> matrices(4 * 16, 0.0f);
    // Identity matrices, since a matrix of zeros has no inverse to compute.
    for (uint32_t i = 0; i < 4; ++i)
        matrices[i * 16] = matrices[i * 16 + 5] = matrices[i * 16 + 10] = matrices[i * 16 + 15] = 1.0f;
    PropertySheet sheet;
    // The null stands for no extra sheet, so the result holds no tint although the stages declare
    // one.
    ASSERT_TRUE(BuildInstancedSheet(sheet, reinterpret_cast<const float(*)[16]>(matrices.data()), 4, nullptr));

    CaptureDevice device;
    batch.DrawWithSheet(device, sheet, InstancedDrawBuffers{}, nullptr);
    // Offset, the constant sheet of the lacking tint, the sheet itself, then the inverses.
    ASSERT_EQ(device.applied.size(), 4u);
    // Four instances times 4 floats: the missing tint is filled for the whole draw.
    EXPECT_EQ(device.applied[1].colours.size(), 16u);
    EXPECT_EQ(device.applied[3].inverseCount, 4u);
    EXPECT_EQ(device.draws, (std::vector<int32_t>{4}));

    // Max instances 0 draws nothing instead of looping.
    batch.maxInstances = 0;
    device.draws.clear();
    batch.DrawWithSheet(device, sheet, InstancedDrawBuffers{}, nullptr);
    EXPECT_TRUE(device.draws.empty());
}

TEST(InstancingBatch, BuildInstancedSheetCopiesTheExtraSheet)
{
    PropertySheet extra;
    extra.SetVector(ShaderPropertyNameToID("tint"), Red);
    const float matrix[1][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    PropertySheet sheet;
    ASSERT_TRUE(BuildInstancedSheet(sheet, matrix, 1, &extra));
    EXPECT_GE(sheet.Find(PropertyKind::Vector, ShaderPropertyNameToID("tint")), 0);
    uint32_t count = 0;
    EXPECT_NE(sheet.GetArrayValues(PropertyKind::Matrix, InstanceWorldMatricesId(), &count), nullptr);
    EXPECT_EQ(count, 1u);
    PropertySheet refused;
    // Both counts lie outside the accepted range, and the refusal comes back as false.
    EXPECT_FALSE(BuildInstancedSheet(refused, matrix, 0, nullptr));
    EXPECT_FALSE(BuildInstancedSheet(refused, matrix, 2000, nullptr));
}

TEST(InstancingSupport, FollowsTheCapabilityList)
{
    // The capabilities are global, so the value is kept here and written back at the end.
    const uint8_t saved = GetGraphicsCaps().supportsInstancing;
    RegisterInstancingSupportListener();
    GetGraphicsCaps().supportsInstancing = 1;
    GlobalCallbacks::Get().Invoke<GlobalList::GraphicsCapsReady>();
    EXPECT_TRUE(IsInstancingSupported());
    // With the listener gone, the next callback no longer refreshes the flag: it stays true
    // although the capability is now 0, until UpdateInstancingSupport reads it directly.
    UnregisterInstancingSupportListener();
    GetGraphicsCaps().supportsInstancing = 0;
    GlobalCallbacks::Get().Invoke<GlobalList::GraphicsCapsReady>();
    EXPECT_TRUE(IsInstancingSupported());
    UpdateInstancingSupport();
    EXPECT_FALSE(IsInstancingSupported());
    GetGraphicsCaps().supportsInstancing = saved;
}

}  // namespace
