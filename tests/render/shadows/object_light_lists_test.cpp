// Per-object light lists: the slice size, which lights a node lists (importance order, culling
// mask, baked lights of lightmapped nodes, range), the deferred path's nodes that need no lists,
// the node words, and equal lists on any worker count.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "render/lighting/lighting_helpers.h"
#include "render/pipeline/render_pass_dispatcher.h"
#include "render/shadows/object_light_lists.h"
#include "tests/render/pipeline/forward_pass_fixture.h"

namespace {

// The fixture builds a scene by hand: lights go into the prepared visible light list and nodes
// into the main queue, and Build then runs the scheduler on both and waits for it. LightsOf turns
// the packed result back into plain light indices, which is what most checks compare. A light's
// index is its place in the order of the Add calls, so moving an Add call in a test changes the
// numbers it expects.
class ObjectLightListsTest : public ForwardPassFixture {
protected:
    ActiveLightList& Lights() { return prepared->visibleLights; }

    void AddDirectional(float brightness, int32_t shadowType = 0)
    {
        ActiveLight* light = Lights().Push();
        *light = ActiveLight();
        light->sharedData = CreateRefCounted<LightSharedData>(Label52);
        light->sharedData->type = int32_t(LightType::Directional);
        light->sharedData->shadows.shadowType = shadowType;
        light->type = int32_t(LightType::Directional);
        light->cullingMask = ~0u;
        light->brightness = brightness;
        ++Lights().directionalCount;
    }

    // The reference points at the light inside the list, so a test changes further fields, such as
    // the culling mask, right after the call and before it adds another light.
    ActiveLight& AddPoint(const Vector3f& position, float range, float brightness = 1.0f)
    {
        AddPointLight(position, range);
        ActiveLight& light = Lights()[Lights().Size() - 1];
        light.brightness = brightness;
        light.renderMode = int32_t(LightRenderMode::Automatic);
        light.sharedData->range = range;
        light.sharedData->lightToWorld.SetTranslate(position);
        ++Lights().visiblePointCount;
        return light;
    }

    // The local box sits at the origin with the extents of the world box, and the matrix alone
    // carries the position, so box and matrix together describe the place the node was added at.
    uint32_t AddPlainNode(const Vector3f& position, MaterialSharedData* material = nullptr)
    {
        if (material == nullptr)
            material = MakeMaterial(MakeShader({4}), 1);
        const uint32_t index = AddNode({material}, position);
        RenderNode& node = prepared->mainQueue.Node(index);
        node.worldMatrix.SetTranslate(position);
        node.localAABB = AABB(Vector3f(0, 0, 0), node.worldAABB.extents);
        return index;
    }

    // The fence has to be synced before the return, because the scheduled work fills the local
    // lists object and the tests read it at once.
    ObjectLightLists Build(int32_t path)
    {
        ObjectLightLists lists;
        ScheduleObjectLightLists(path, prepared->mainQueue, Lights(), lists);
        lists.fence.Sync();
        return lists;
    }

    static std::vector<int32_t> LightsOf(const ObjectLightLists& lists, uint32_t node)
    {
        std::vector<int32_t> out;
        // A node word holds flag bits such as OuterLightBit beside the offset, so both ends are
        // masked. The end of a list is the start of the next one, which is why node + 1 must
        // exist: lists of 3 and 2 entries give the offsets 0, 3 and 5.
        const uint32_t first = lists.nodeWords[node] & ObjectLightListConstants::OffsetMask;
        const uint32_t end = lists.nodeWords[node + 1] & ObjectLightListConstants::OffsetMask;
        for (uint32_t k = first; k < end; ++k)
            out.push_back(lists.entries[k].lightIndex);
        return out;
    }
};

TEST_F(ObjectLightListsTest, SlicesHoldAboutFiveHundredPairs)
{
    // The slice size is 500 divided by the second count: 500 / 10 = 50. The first count caps it,
    // so 10 stays 10, and it never drops below 1, although 500 / 1000 would round down to 0.
    EXPECT_EQ(ObjectLightSliceSize(1000, 10), 50);
    EXPECT_EQ(ObjectLightSliceSize(1000, 1), 500);
    EXPECT_EQ(ObjectLightSliceSize(10, 1), 10);
    EXPECT_EQ(ObjectLightSliceSize(3, 1000), 1);
}

TEST_F(ObjectLightListsTest, NodesListTheLightsThatTouchThemMostImportantFirst)
{
    AddDirectional(0.1f);
    // Seen from the near node at z -5, this light is 1 away and light 3 is 4 away, both within
    // range 10, while light 2 is 95 away.
    AddPoint({0, 0, -6}, 10.0f);
    AddPoint({0, 0, -100}, 10.0f);
    AddPoint({0, 0, -9}, 10.0f);
    // This light sits exactly on the near node, so its mask, with bit 0 cleared, is the one thing
    // that can keep it off the list.
    AddPoint({0, 0, -5}, 10.0f).cullingMask = ~1u;
    const uint32_t near = AddPlainNode({0, 0, -5});
    const uint32_t far = AddPlainNode({0, 0, -100});
    const ObjectLightLists lists = Build(1);

    // Two nodes give three words; the last one closes the second list and equals the entry count,
    // here 3 + 2 = 5.
    ASSERT_EQ(lists.nodeWords.Size(), 3u);
    EXPECT_EQ(lists.nodeWords[2], lists.entries.Size());
    // The near point outweighs the farther one, both the dim sun; the masked light never lists.
    EXPECT_EQ(LightsOf(lists, near), (std::vector<int32_t>{1, 3, 0}));
    EXPECT_EQ(LightsOf(lists, far), (std::vector<int32_t>{2, 0}));
    // The loop stays within the near node's entries 0 to 2. Entry 3 opens the far node's list, and
    // importance is ordered within a node, not across nodes.
    for (uint32_t k = 1; k < 3; ++k)
        EXPECT_GE(lists.entries[k - 1].importance, lists.entries[k].importance);
    EXPECT_EQ(lists.nodeWords[near] & ObjectLightListConstants::OuterLightBit, 0u);
}

TEST_F(ObjectLightListsTest, LightmappedNodesSkipBakedLightsAndShadowingSunsWeighMore)
{
    // At brightness 0.5 the sun would rank behind the 0.8 point light; the shadow casting factor
    // lifts it to the front.
    AddDirectional(0.5f, 1);
    AddPoint({0, 0, -5}, 10.0f, 0.8f).lightmapState = 1;
    AddPoint({0, 0, -5}, 10.0f, 0.1f);
    const uint32_t realtime = AddPlainNode({0, 0, -5});
    const uint32_t lightmapped = AddPlainNode({0, 0, -5});
    // Both nodes share place and size, so this index alone makes the second one lightmapped and
    // drops light 1, whose lightmapState is 1.
    prepared->mainQueue.Node(lightmapped).lightmapIndices[0] = 3;
    const ObjectLightLists lists = Build(1);
    EXPECT_EQ(LightsOf(lists, realtime), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(LightsOf(lists, lightmapped), (std::vector<int32_t>{0, 2}));
    EXPECT_FLOAT_EQ(lists.entries[0].importance,
                    0.5f * ObjectLightListConstants::ShadowCastingImportanceFactor +
                        LightRenderModeBias(int32_t(LightRenderMode::Automatic)));
}

TEST_F(ObjectLightListsTest, OnTheDeferredPathOnlyForwardFallbackNodesGetLists)
{
    AddDirectional(1.0f);
    Shader& deferred = MakeShader({4});
    deferred.GetRuntime()->slotSubShader[ObjectLightListConstants::DeferredSlot] = 0;
    Shader& transparent = MakeShader({4}, 3000);
    // This shader has a deferred slot just like the opaque one, so the 3000 passed to MakeShader
    // is what sends its node to the forward lists.
    transparent.GetRuntime()->slotSubShader[ObjectLightListConstants::DeferredSlot] = 0;
    const uint32_t opaque = AddPlainNode({0, 0, -5}, MakeMaterial(deferred, 1));
    const uint32_t blended = AddPlainNode({0, 0, -5}, MakeMaterial(transparent, 2));
    const uint32_t forwardOnly = AddPlainNode({0, 0, -5});
    const ObjectLightLists lists = Build(RenderingPathValue::Deferred);
    // Equal neighbouring words mean an empty range: the node keeps its word but lists nothing.
    EXPECT_EQ(lists.nodeWords[opaque], lists.nodeWords[opaque + 1]);
    EXPECT_EQ(LightsOf(lists, blended), (std::vector<int32_t>{0}));
    EXPECT_EQ(LightsOf(lists, forwardOnly), (std::vector<int32_t>{0}));

    // The forward path lists every node; the light pre-pass asks for its own passes, which the
    // deferred shader lacks.
    const ObjectLightLists forward = Build(RenderingPathValue::Forward);
    EXPECT_EQ(LightsOf(forward, opaque), (std::vector<int32_t>{0}));
    const ObjectLightLists prePass = Build(RenderingPathValue::LightPrePass);
    EXPECT_EQ(LightsOf(prePass, opaque), (std::vector<int32_t>{0}));
    // The slot is set on the shader of a node already queued, and the next Build picks it up, so
    // nothing but this slot separates the two pre-pass results.
    deferred.GetRuntime()->slotSubShader[ObjectLightListConstants::PrePassSlot] = 0;
    const ObjectLightLists withPrePass = Build(RenderingPathValue::LightPrePass);
    EXPECT_EQ(withPrePass.nodeWords[opaque], withPrePass.nodeWords[opaque + 1]);
}

TEST_F(ObjectLightListsTest, NoNodesOrNoLightsGiveEmptyLists)
{
    const ObjectLightLists none = Build(1);
    // Without nodes or lights even the closing word is absent, so nodeWords must not be indexed
    // before its size is known.
    EXPECT_EQ(none.nodeWords.Size(), 0u);
    AddPlainNode({0, 0, -5});
    const ObjectLightLists noLights = Build(1);
    EXPECT_EQ(noLights.nodeWords.Size(), 0u);
    EXPECT_EQ(noLights.entries.Size(), 0u);
}

TEST_F(ObjectLightListsTest, ListsAreTheSameOnAnyWorkerCount)
{
    AddDirectional(0.3f);
    for (int32_t i = 0; i < 8; ++i)
        AddPoint({float(i) * 6.0f - 24.0f, 0, -10}, 9.0f, 0.5f + 0.1f * float(i));
    Shader& shader = MakeShader({4});
    MaterialSharedData* material = MakeMaterial(shader, 1);
    // With 9 lights a slice holds about 500 / 9 = 55 nodes, so 1000 nodes split into many slices
    // and the job queue has real work to share.
    for (int32_t i = 0; i < 1000; ++i)
        AddPlainNode({float(i % 50) - 25.0f, float(i / 50) * 0.5f - 5.0f, -10.0f}, material);

    const ObjectLightLists inline_ = Build(1);
    UseJobQueue(4);
    const ObjectLightLists jobs = Build(1);
    ASSERT_EQ(inline_.nodeWords.Size(), jobs.nodeWords.Size());
    size_t listed = 0;
    for (uint32_t node = 0; node < 1000; ++node) {
        std::vector<int32_t> a = LightsOf(inline_, node), b = LightsOf(jobs, node);
        listed += a.size();
        // Sorting makes this a comparison of which lights are listed; a different order within a
        // node would not fail here.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << node;
    }
    // The sun alone accounts for 1000 entries, so passing 2000 shows that the point lights were
    // listed too and that the loop did not compare empty lists.
    EXPECT_GT(listed, 2000u);
}

}  // namespace
