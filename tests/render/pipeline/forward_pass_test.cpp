// The forward pass: the records its preparation emits per lighting kind, and what the draw jobs
// draw: the additional-light pass once per pixel light and never batched, the callback nodes at
// their queue positions, and the same recording whether the chunks run inline or on workers.

#include <gtest/gtest.h>

#include <algorithm>

#include "graphics/graphics_caps.h"
#include "render/pipeline/forward_record_order.h"
#include "render/pipeline/render_pass_dispatcher.h"
#include "tests/render/pipeline/forward_pass_fixture.h"

namespace {

using Kind = int32_t;
// The expected rows further down write kinds as plain numbers: {0, 4, First | Multi} is pass 0 of
// kind Main and {1, 5, Multi} is pass 1 of kind Additional. A changed value here has to be carried
// into those rows.
constexpr Kind NoLights = 0;
constexpr Kind Vertex = 1;
constexpr Kind LightmapFirst = 2;
constexpr Kind LightmapSecond = 3;
constexpr Kind Main = 4;
constexpr Kind Additional = 5;

// Both helpers rebuild the loop and its lists from the nodes and lights present at the call, so a
// test adds these first. Prepare stops at the emitted records, while DrawOpaque goes on to draw
// them.
class ForwardPassTest : public ForwardPassFixture {
protected:
    // The prepared records of the opaque list: {pass index, kind, packed bits 24-27}.
    struct Emitted {
        // Position of the pass in the kind list given to MakeShader: a node drawn by the last pass
        // of {LightmapFirst, LightmapSecond, Vertex} gives 2.
        uint32_t pass;
        uint32_t kind;
        uint32_t bits;
        bool operator==(const Emitted&) const = default;
    };

    std::vector<Emitted> Prepare()
    {
        MakeLoop();
        BuildLists();
        ForwardRenderLoop* forward = PrepareForwardLoop(*loop, loop->opaqueItems, results);
        std::vector<Emitted> out;
        // The mask keeps four flag bits; pass index and kind are compared on their own, and
        // whatever else is packed stays out of the result.
        for (const ForwardDrawRecord& record : forward->records)
            out.push_back(Emitted{record.PassIndex(), record.Kind(), record.packed & 0x0F000000u});
        // The records are copied out before this reference is given up, so the returned values do
        // not depend on the loop's lifetime.
        forward->Release();
        return out;
    }

    void DrawOpaque()
    {
        MakeLoop();
        BuildLists();
        RenderForward(*loop, loop->opaqueItems, results, true, false, false, 0);
    }
};

constexpr uint32_t First = ForwardRecordBit::FirstPass;
constexpr uint32_t Multi = ForwardRecordBit::MultiPass;
constexpr uint32_t Lightmapped = ForwardRecordBit::LightmappedOrProbes;

TEST_F(ForwardPassTest, RecordsFollowThePassKindsTheNodeCanUse)
{
    struct Case {
        const char* name;
        std::vector<Kind> kinds;
        bool vertexLitSlot;
        int32_t pixelLights;
        bool lightmapped;
        bool secondEncoding;
        std::vector<Emitted> expected;
    };
    // A pass keeps its index when passes before it are skipped: {Vertex, Main} gives {1, 4,
    // First}. FirstPass therefore marks the first pass emitted, not index 0, and MultiPass is
    // expected on both records of a pair but not on a single one.
    const Case cases[] = {
        {"main and additional with a pixel light", {Main, Additional}, false, 1, false, false,
         {{0, 4, First | Multi}, {1, 5, Multi}}},
        {"no pixel light gives no additional record", {Main, Additional}, false, 0, false, false, {{0, 4, First}}},
        {"vertex-lit passes are not forward passes", {Vertex, Main}, false, 0, false, false, {{1, 4, First}}},
        {"lightmapped, first encoding", {LightmapFirst, LightmapSecond, Vertex}, true, 0, true, false,
         {{0, 2, First | Lightmapped}}},
        {"lightmapped, second encoding", {LightmapFirst, LightmapSecond, Vertex}, true, 0, true, true,
         {{1, 3, First | Lightmapped}}},
        {"not lightmapped draws the plain vertex pass", {LightmapFirst, LightmapSecond, Vertex}, true, 0, false, true,
         {{2, 1, First}}},
        {"unlit passes draw on both", {NoLights, Main}, false, 0, false, false, {{0, 0, First | Multi}, {1, 4, Multi}}},
    };
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are shared state changed through a reference, so the two fields the rows
    // write are put back after the loop. The checks in between are EXPECTs, which do not return
    // early and skip that.
    const GraphicsCaps saved = caps;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        caps.deviceLevel = 3;
        caps.lightmapSecondEncoding = test.secondEncoding ? 1 : 0;
        Shader& shader = MakeShader(test.kinds, 2000, test.vertexLitSlot);
        const uint32_t node = AddNode({MakeMaterial(shader, 1)});
        // Lightmap index 0 is a real lightmap, not "none", so this alone makes the node count as
        // lightmapped.
        if (test.lightmapped)
            prepared->mainQueue.Node(node).lightmapIndices[0] = 0;
        for (int32_t light = 0; light < test.pixelLights; ++light)
            AddPointLight({0, 0, -5});
        EXPECT_EQ(Prepare(), test.expected);
        camera->GetPassState().ReleaseTargets();
        // A fresh node list per row: the old row's node would otherwise still emit its records
        // into the next row's result.
        prepared->Release();
        prepared = CreateRefCounted<PreparedRenderNodes>(LabelTempShared);
    }
    caps.deviceLevel = saved.deviceLevel;
    caps.lightmapSecondEncoding = saved.lightmapSecondEncoding;
}

TEST_F(ForwardPassTest, ANodeAskingForOnePassIsDrawnByThatPassAlone)
{
    // {asked pass, records}: a pass the node cannot use gives none, and the one asked for is
    // the node's first and only pass.
    const std::pair<int16_t, std::vector<Emitted>> cases[] = {
        {-1, {{0, 0, First | Multi}, {1, 4, Multi}}},
        {0, {{0, 0, First}}},
        {1, {{1, 4, First}}},
        {2, {}},
    };
    // No light is added, which is why asking for pass 2, the additional one, gives an empty list.
    // Asking for pass 1 turns {1, 4, Multi} into {1, 4, First}, because the flags follow the
    // passes left after the choice.
    for (const auto& [asked, expected] : cases) {
        SCOPED_TRACE(asked);
        Shader& shader = MakeShader({NoLights, Main, Additional});
        const uint32_t node = AddNode({MakeMaterial(shader, 1)});
        prepared->mainQueue.Node(node).shaderPass = asked;
        EXPECT_EQ(Prepare(), expected);
        camera->GetPassState().ReleaseTargets();
        prepared->Release();
        prepared = CreateRefCounted<PreparedRenderNodes>(LabelTempShared);
    }
}

TEST_F(ForwardPassTest, AShaderWithNeitherSubShaderGivesNothingAndTheVertexLitPathTakesNoForwardPass)
{
    Shader& forwardOnly = MakeShader({Main, Additional});
    Shader& none = MakeShader({Main});
    // The Main pass is still there; having no subshader in slot 0 is what leaves nothing to emit.
    none.GetRuntime()->slotSubShader[0] = -1;
    AddNode({MakeMaterial(none, 1)});
    EXPECT_TRUE(Prepare().empty());

    camera->GetPassState().ReleaseTargets();
    // The node list is not replaced here, so the first node stays in it and must go on giving
    // nothing beside this one.
    AddNode({MakeMaterial(forwardOnly, 2)});
    results.parameters.renderingPath = 0;
    EXPECT_TRUE(Prepare().empty()) << "the vertex-lit path with only forward passes";
}

TEST_F(ForwardPassTest, TwoPixelLightsDrawTheAdditionalPassTwiceAndNeverBatched)
{
    Shader& shader = MakeShader({Main, Additional});
    MaterialSharedData* material = MakeMaterial(shader, 1);
    // Two batchable nodes with the same lights: the base pass may batch, the additional one not.
    AddNode({material}, {0, 0, -5}, RenderNodeBatchWord::Batchable);
    AddNode({material}, {0, 0, -5}, RenderNodeBatchWord::Batchable);
    AddPointLight({0, 0, -5});
    AddPointLight({0, 1, -5});
    DrawOpaque();
    size_t additional = 0;
    // Base-pass draws are not counted, so the result holds whether or not those two nodes were
    // batched there.
    for (const Drawn& draw : drawn)
        additional += draw.pass == 1 ? 1 : 0;
    EXPECT_EQ(additional, 4u) << "two nodes, two pixel lights each";
}

TEST_F(ForwardPassTest, CallbackNodesRunAtTheirQueueInTheirOrderingAndAtTheEnd)
{
    // Nodes are numbered in the order they are added, the two drawn ones being 0 and 1, so the
    // callback names below start at callback2.
    Shader& opaque = MakeShader({Main}, 2000);
    Shader& transparent = MakeShader({Main}, 3000);
    AddNode({MakeMaterial(opaque, 1)});
    AddNode({MakeMaterial(transparent, 2)}, {0, 0, -6});
    AddCallbackNode(1000);   // node 2: before the opaque record
    AddCallbackNode(2500);   // node 3: the end of the opaque loop
    AddCallbackNode(2501);   // node 4: before the transparent record
    AddCallbackNode(4000);   // node 5: above every record, at the end of the transparent loop
    MakeLoop();
    BuildLists();
    RenderForward(*loop, loop->opaqueItems, results, true, false, false, 0);
    EXPECT_EQ(callbacks, (std::vector<std::string>{"callback2", "callback3"}));
    // A callback is logged among the draws with -2 in place of a pass index, which lets one list
    // show its order against real draws.
    EXPECT_EQ(drawn.front(), (Drawn{2, -2})) << "the callback at 1000 runs before the draw at 2000";
    callbacks.clear();
    RenderForward(*loop, loop->transparentItems, results, false, false, false, 0);
    EXPECT_EQ(callbacks, (std::vector<std::string>{"callback4", "callback5"}));

    // Same loop and same lists as before, so the flag alone accounts for the missing callbacks.
    loop->skipNodeCallbacks = 1;
    callbacks.clear();
    RenderForward(*loop, loop->opaqueItems, results, true, false, false, 0);
    EXPECT_TRUE(callbacks.empty());
}

TEST_F(ForwardPassTest, ChunksOnWorkersRecordWhatTheInlineRunRecords)
{
    UseJobQueue(4);
    GlobalShaderProperties::Get()->parallelRendering = 1;
    Shader& lit = MakeShader({Main, Additional});
    Shader& unlit = MakeShader({NoLights});
    // The 700 nodes are far more than the 128 records a chunk holds at least, so the list is cut
    // up. The steps 7, 13 and 17 repeat together only after 1547 nodes, so no two nodes share
    // material number, x and z.
    for (int32_t index = 0; index < 700; ++index)
        AddNode({MakeMaterial(index % 3 == 0 ? unlit : lit, index % 7)}, {float(index % 13), 0, -float(1 + index % 17)});
    for (int32_t index = 0; index < 6; ++index)
        AddCallbackNode(1500 + 100 * index);
    AddPointLight({0, 0, -5}, 8.0f);
    AddPointLight({6, 0, -9}, 5.0f);

    // A first run makes the programs and render states the two compared runs then share.
    DrawOpaque();
    camera->GetPassState().ReleaseTargets();

    std::vector<std::string> traces;
    std::vector<std::vector<Drawn>> draws;
    std::vector<std::vector<std::string>> callbackRuns;
    for (bool parallel : {false, true}) {
        device->parallelRenderJobs = parallel;
        drawn.clear();
        callbacks.clear();
        // The device keeps the calls of earlier runs too; starting here limits the trace to this
        // run.
        const size_t from = device->calls.size();
        DrawOpaque();
        // Unlike the two lists sorted below, the trace is compared in its recorded order, so
        // worker chunks must end up in the same sequence as the inline run.
        traces.push_back(device->Trace(from));
        // Jobs on workers draw at the same time: what each drew counts, not the interleaving.
        std::sort(drawn.begin(), drawn.end());
        std::sort(callbacks.begin(), callbacks.end());
        draws.push_back(drawn);
        callbackRuns.push_back(callbacks);
        camera->GetPassState().ReleaseTargets();
    }
    // The counter spans all three DrawOpaque calls, so 1 also shows that the warm-up and the
    // inline run started no parallel jobs.
    EXPECT_EQ(device->parallelRenderJobRuns, 1);
    EXPECT_GE(device->parallelRenderJobCount, 2) << "more than one chunk went to the workers";
    EXPECT_EQ(traces[0], traces[1]);
    EXPECT_EQ(draws[0], draws[1]);
    EXPECT_EQ(callbackRuns[0], callbackRuns[1]);
    // Two empty lists would compare equal as well; the size shows that the six callbacks, at
    // queues 1500 to 2000, did run.
    EXPECT_EQ(callbackRuns[0].size(), 6u);
    GlobalShaderProperties::Get()->parallelRendering = 0;
}

}  // namespace
