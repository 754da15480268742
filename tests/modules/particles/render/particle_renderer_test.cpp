// The particle renderer component: construction, validation, its stored form in every pass
// (the field order, both byte orders, the older by-name form, the layout rebuild after a read
// that changes the render mode) and the mesh slots (packing, strip triangles, messages, meshes
// the kernels cannot read, stale triangle lists).

#include <gtest/gtest.h>

#include <vector>

#include "objects/message_catalogue.h"
#include "objects/object_destruction.h"
#include "serialize/field_tree.h"
#include "serialize/remap_transfer.h"
#include "tests/modules/particles/render/particle_render_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/serialize/transfers/transfer_test_support.h"

namespace {

using ParticleRendererComponentTest = ParticleRendererTest;

// The settings and the render node are checked straight after construction. Only the material
// count waits for OnLoaded, so what the checks before it see comes from construction and
// MakeRenderer alone.
TEST_F(ParticleRendererComponentTest, ConstructionLeavesKindSevenUnboundGeometryAndClearedOptionBits)
{
    ParticleSystem* system = nullptr;
    ParticleRenderer* renderer = MakeRenderer(system);
    // The renderer kind shares one flags word with the option bits, so both are compared under a
    // mask. This check looks at the kind bits, and the one against ClearedOptionBits looks at
    // other bits of the same word.
    EXPECT_EQ(renderer->GetNode().flags & RendererFlags::KindMask, uint32_t(ParticleRenderer::RendererKind));
    EXPECT_EQ(renderer->renderNode.geometry.allocationId, -1);
    EXPECT_EQ(renderer->renderNode.trailGeometry.allocationId, -1);
    EXPECT_EQ(renderer->GetNode().flags & ParticleRenderer::ClearedOptionBits, 0u);
    const ParticleRenderSettings& s = renderer->settings;
    EXPECT_EQ(s.renderMode, ParticleRenderSettings::Billboard);
    // 27 is 1 + 2 + 8 + 16, so bits 0, 1, 3 and 4 are set: position, normal, colour and the first
    // texture set. The billboard layout applies the same mask.
    EXPECT_EQ(s.vertexStreamMask, 27u);
    EXPECT_EQ(s.maxParticleSize, ParticleRenderSettings::DefaultMaxParticleSize);
    EXPECT_EQ(s.normalDirection, ParticleRenderSettings::NormalDirectionBound);
    renderer->OnLoaded(LoadMode::InPlace);
    EXPECT_GE(renderer->GetMaterialCount(), 2u);
}

// Each row starts from fresh settings, sets the three validated fields and calls Validate once, so
// no row depends on the one before it.
TEST_F(ParticleRendererComponentTest, ValidationClampsSizesAndTheNormalDirection)
{
    struct Case {
        float minSize, maxSize, normal;
        float expectMin, expectMax, expectNormal;
    };
    // The maximum is held against the minimum after that one was clamped: in the last row the
    // minimum becomes 0 first, and the maximum then lands on 0 as well. A comparison with NaN is
    // false, so a plain "if below, raise" check would let NaN through, which this row would show.
    const Case cases[] = {
        {0.2f, 0.1f, 0.5f, 0.2f, 0.2f, 0.5f},     // maximum below the minimum becomes it
        {-1.0f, 0.3f, -0.5f, 0.0f, 0.3f, 0.0f},   // a negative minimum and normal become 0
        {0.1f, 0.4f, 7.0f, 0.1f, 0.4f, 1.0f},     // a normal above its bound becomes the bound
        {NAN, NAN, NAN, 0.0f, 0.0f, 0.0f},        // not a number takes the bounds
    };
    for (const Case& c : cases) {
        ParticleRenderSettings s;
        s.minParticleSize = c.minSize;
        s.maxParticleSize = c.maxSize;
        s.normalDirection = c.normal;
        s.Validate();
        // Exact comparison is fine here because a result is either the input itself or one of the
        // bounds, with no arithmetic between. The streamed input names the row that failed.
        EXPECT_EQ(s.minParticleSize, c.expectMin) << c.minSize;
        EXPECT_EQ(s.maxParticleSize, c.expectMax) << c.maxSize;
        EXPECT_EQ(s.normalDirection, c.expectNormal) << c.normal;
    }
}

// The test pins the names and order of the renderer's own fields at the end of the tree. How many
// fields the base puts in front is left open, so a change in the base does not break it.
TEST_F(ParticleRendererComponentTest, FieldTreeListsTheSeventeenFieldsAfterTheRendererBase)
{
    ParticleSystem* system = nullptr;
    ParticleRenderer* renderer = MakeRenderer(system);
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*renderer, tree, 0);
    EXPECT_EQ(tree.Root().Node().version, ParticleRenderer::ClassVersion);
    const char* const own[] = {"renderMode",      "sortMode",       "minParticleSize", "maxParticleSize",
                               "cameraVelocityScale", "velocityScale", "lengthScale",   "sortingFudge",
                               "normalDirection", "renderAlignment", "pivot",          "useCustomVertexStreams",
                               "vertexStreamMask", "mesh",           "mesh1",          "mesh2",
                               "mesh3"};
    std::vector<std::string> names;
    for (FieldTreeIterator child = tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
        names.push_back(child.FieldName());
    // This has to be an ASSERT: with fewer than 17 names, names.end() - 17 would point before the
    // start of the vector.
    ASSERT_GE(names.size(), 17u);
    const std::vector<std::string> tail(names.end() - 17, names.end());
    for (size_t index = 0; index < 17; ++index)
        EXPECT_EQ(tail[index], own[index]);
    // The flag takes one byte and a 32-bit mask follows it. The align mark tells a reader to skip
    // the padding between them; without it the mask would be read from the wrong bytes.
    const FieldTreeIterator flag = FieldTree::FindByPath(tree.Root(), "useCustomVertexStreams");
    EXPECT_EQ(flag.Node().byteSize, 1);
    EXPECT_NE(flag.Node().metaFlags & 0x4000u, 0u);  // aligned after it
    EXPECT_STREQ(FieldTree::FindByPath(tree.Root(), "mesh2").TypeName(), "PPtr<Mesh>");
}

// One renderer is written once and its bytes are read back in native and in swapped order. The
// floats differ from one another and are exact in binary, so two exchanged fields show up and
// EXPECT_EQ needs no tolerance.
TEST_F(ParticleRendererComponentTest, StreamRoundTripsInBothByteOrdersAndTheRemapVisitsTheFourMeshes)
{
    ParticleSystem* system = nullptr;
    ParticleRenderer* written = MakeRenderer(system, "written");
    ParticleRenderSettings& s = written->settings;
    s.renderMode = ParticleRenderSettings::Meshes;
    s.sortMode = ParticleRenderSettings::ByAge;
    s.minParticleSize = 0.125f;
    s.maxParticleSize = 0.75f;
    s.cameraVelocityScale = 1.5f;
    s.velocityScale = 2.5f;
    s.lengthScale = 3.5f;
    s.sortingFudge = -4.0f;
    s.normalDirection = 0.25f;
    s.renderAlignment = ParticleRenderSettings::LocalAlignment;
    s.pivot = Vector3f(1.0f, -2.0f, 3.0f);
    s.useCustomVertexStreams = 1;
    // 0x3fff sets bits 0 to 13, all fourteen streams, and so differs from the default of 27 that a
    // fresh renderer already holds.
    s.vertexStreamMask = 0x3fff;
    Mesh* meshA = MakeQuadMesh();
    Mesh* meshB = MakeQuadMesh();
    // Slots 1 and 3 are filled while 0 and 2 stay empty. The gaps show that a reference keeps its
    // slot through the stream and that the remap reports empty slots too.
    written->meshRefs[1].instanceId = meshA->GetInstanceId();
    written->meshRefs[3].instanceId = meshB->GetInstanceId();
    const std::vector<uint8_t> bytes = Write(*written);
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*written, tree, 0);
    // The swap needs the field tree because the bytes alone do not say how wide a value is: a
    // four-byte number has to be reversed, the one-byte flag must stay as it is.
    const std::vector<uint8_t> swappedBytes = StoredFormWalk::Swapped(tree, bytes);
    for (bool swapped : {false, true}) {
        // A new renderer for each byte order keeps the second pass from succeeding on values the
        // first one left behind.
        ParticleSystem* other = nullptr;
        ParticleRenderer* read = MakeRenderer(other, "read");
        ASSERT_TRUE(ReadStream(*read, swapped ? swappedBytes : bytes, swapped));
        const ParticleRenderSettings& r = read->settings;
        EXPECT_EQ(r.renderMode, ParticleRenderSettings::Meshes);
        EXPECT_EQ(r.sortMode, ParticleRenderSettings::ByAge);
        EXPECT_EQ(r.minParticleSize, 0.125f);
        EXPECT_EQ(r.maxParticleSize, 0.75f);
        EXPECT_EQ(r.cameraVelocityScale, 1.5f);
        EXPECT_EQ(r.velocityScale, 2.5f);
        EXPECT_EQ(r.lengthScale, 3.5f);
        EXPECT_EQ(r.sortingFudge, -4.0f);
        EXPECT_EQ(r.normalDirection, 0.25f);
        EXPECT_EQ(r.renderAlignment, ParticleRenderSettings::LocalAlignment);
        EXPECT_EQ(r.pivot, Vector3f(1.0f, -2.0f, 3.0f));
        EXPECT_EQ(r.useCustomVertexStreams, 1);
        EXPECT_EQ(r.vertexStreamMask, 0x3fffu);
        EXPECT_EQ(read->meshRefs[1].instanceId, meshA->GetInstanceId());
        EXPECT_EQ(read->meshRefs[3].instanceId, meshB->GetInstanceId());
        // The renderer is written back in native order in both passes, so the swapped read must
        // give the unswapped bytes again. This also covers the base fields, which are not compared
        // one by one.
        EXPECT_EQ(Write(*read), bytes);
    }
    // The functor notes each id and returns it unchanged, so the walk records the order of visits
    // without altering the references.
    struct Collector : RemapFunctor {
        std::vector<int32_t> ids;
        int32_t Remap(int32_t instanceId, uint32_t) override
        {
            ids.push_back(instanceId);
            return instanceId;
        }
    } collector;
    RemapTransfer remap(0, false);
    remap.SetFunctor(&collector);
    written->TransferRemap(remap);
    // The renderer base's references come first; the four meshes end the walk.
    ASSERT_GE(collector.ids.size(), 4u);
    // The order is counted from the end because the number of references in the base is not fixed
    // here. The ASSERT before it keeps end() - 4 inside the vector.
    const std::vector<int32_t> meshIds(collector.ids.end() - 4, collector.ids.end());
    EXPECT_EQ(meshIds, (std::vector<int32_t>{0, meshA->GetInstanceId(), 0, meshB->GetInstanceId()}));
}

// A version 1 form has the stream mask but no flag for custom streams, so the read derives the
// flag from the mask: 0x3f differs from the default 27 and turns it on, 27 leaves it off.
TEST_F(ParticleRendererComponentTest, AVersionOneTreeWithACustomMaskTurnsTheCustomStreamsOn)
{
    for (uint32_t mask : {0x3fu, 27u}) {
        // The form is stored under version 1 and holds a single field. Reading by name lets the
        // other fields be absent.
        StoredFormWriter form("ParticleRenderer", 1, LabelTempThread);
        form.UInt("vertexStreamMask", mask);
        form.Finish();
        ParticleSystem* system = nullptr;
        ParticleRenderer* renderer = MakeRenderer(system);
        ASSERT_TRUE(TransferTestSupport::ReadWrittenForm(*renderer, form));
        EXPECT_EQ(renderer->settings.vertexStreamMask, mask);
        EXPECT_EQ(renderer->settings.useCustomVertexStreams, mask == 27u ? 0 : 1) << mask;
    }
}

// A read can change the render mode while the stream mask stays at 27, so comparing masks alone
// would keep the old layout. The mismatch between the applied and the requested flag is what makes
// the next build run.
TEST_F(ParticleRendererComponentTest, AReadThatChangesTheRenderModeRebuildsTheLayout)
{
    ParticleSystem* system = nullptr;
    ParticleRenderer* source = MakeRenderer(system, "source");
    source->settings.renderMode = ParticleRenderSettings::StretchedBillboard;
    const std::vector<uint8_t> bytes = Write(*source);

    ParticleSystem* other = nullptr;
    ParticleRenderer* read = MakeRenderer(other, "read");
    // The first build brings the applied flag in line with the requested one. Without it, the
    // mismatch after the read could just as well come from a renderer that was never built.
    read->BuildVertexLayout();
    VertexFormat* built = read->renderNode.vertexFormat;
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(read->settings.appliedCustomStreams, read->settings.useCustomVertexStreams);
    ASSERT_TRUE(ReadStream(*read, bytes, false));
    // The mask did not change, yet the applied flag no longer matches: the next build runs.
    EXPECT_NE(read->settings.appliedCustomStreams, read->settings.useCustomVertexStreams);
    read->BuildVertexLayout();
    EXPECT_EQ(read->settings.appliedCustomStreams, read->settings.useCustomVertexStreams);
    // The stretched billboard has the same 36 bytes as the plain one: position 12, normal 12,
    // colour 4 and one texture set 8.
    EXPECT_EQ(read->settings.vertexStride, 36);
}

TEST_F(ParticleRendererComponentTest, ResolvedMeshesPackToTheFrontAndAStripBecomesTriangles)
{
    ParticleSystem* system = nullptr;
    ParticleRenderer* renderer = MakeRenderer(system);
    // The strip 0 1 2 2 3 4 has four windows. 0 1 2 is kept, 1 2 2 and 2 2 3 repeat an index and
    // are dropped, and 2 3 4 is the fourth window, whose winding is turned, so it becomes 3 2 4.
    Mesh* meshA = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}}, {0, 1, 2, 2, 3, 4},
                           MeshTopology::TriangleStrip);
    Mesh* meshB = MakeQuadMesh();
    renderer->meshRefs[1].instanceId = meshA->GetInstanceId();
    renderer->meshRefs[3].instanceId = meshB->GetInstanceId();
    renderer->ResolveMeshes();
    // A cached slot is not the slot of the reference: the meshes of references 1 and 3 land in
    // slots 0 and 1, and the rest stay null.
    EXPECT_EQ(renderer->GetCachedMesh(0), meshA);
    EXPECT_EQ(renderer->GetCachedMesh(1), meshB);
    EXPECT_EQ(renderer->GetCachedMesh(2), nullptr);
    EXPECT_EQ(renderer->GetCachedMesh(3), nullptr);
    EXPECT_EQ(renderer->GetMeshCount(), 2);
    const DynamicArray<uint16_t>* strip = renderer->GetTriangleList(0);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(strip->begin(), strip->end()), (std::vector<uint16_t>{0, 1, 2, 3, 2, 4}));
    // No list means that the mesh is drawn with its own indices; only the strip needed a converted
    // one.
    EXPECT_EQ(renderer->GetTriangleList(1), nullptr);
    EXPECT_GT(renderer->settings.maxMeshExtent, 0.0f);

    // A changed mesh clears its pointer; a deleted one too.
    meshA->SetDirtyFlags(1, false);
    // Losing a mesh does not pack the slots again. Slot 0 is now null while meshB stays in slot 1,
    // so code that walks the slots can meet a null before a used one.
    EXPECT_EQ(renderer->GetCachedMesh(0), nullptr);
    EXPECT_FALSE(ParticleRendererTestAccess::Linked(*renderer, 0));
    EXPECT_EQ(renderer->GetCachedMesh(1), meshB);
    DestroyObjectChecked(meshB, true);
    // The slot holds a raw pointer, so it has to be cleared when the mesh is destroyed; otherwise
    // it would dangle until the next resolve.
    EXPECT_EQ(renderer->GetCachedMesh(1), nullptr);
    EXPECT_FALSE(ParticleRendererTestAccess::Linked(*renderer, 1));
}

// Three meshes that the kernels cannot read come before one that they can. The good one reaches
// slot 0 only if the others are skipped without leaving a gap.
TEST_F(ParticleRendererComponentTest, MeshesTheKernelsCannotReadAreSkipped)
{
    ParticleSystem* system = nullptr;
    ParticleRenderer* renderer = MakeRenderer(system);
    Mesh* floatColors = MakeQuadMesh();
    // The colours are plain white, so it is their float storage and not their values that rules
    // the mesh out.
    const ColorRGBAf white[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    ASSERT_TRUE(floatColors->SetColors(white, 4));
    Mesh* shortUVs = MakeQuadMesh();
    const float u[4] = {0, 1, 1, 0};
    // One component for each of the four vertices: the set has a u but no v.
    ASSERT_TRUE(shortUVs->SetUVs(0, u, 1, 4));
    Mesh* empty = MakeMesh({}, {});
    Mesh* good = MakeQuadMesh({true, true, true, 2});
    renderer->meshRefs[0].instanceId = floatColors->GetInstanceId();
    renderer->meshRefs[1].instanceId = shortUVs->GetInstanceId();
    renderer->meshRefs[2].instanceId = empty->GetInstanceId();
    renderer->meshRefs[3].instanceId = good->GetInstanceId();
    renderer->ResolveMeshes();
    EXPECT_EQ(renderer->GetCachedMesh(0), good);
    // A skipped mesh must leave no link behind either, or its later messages would reach a slot
    // that does not hold it.
    for (uint32_t slot = 1; slot < 4; ++slot) {
        EXPECT_EQ(renderer->GetCachedMesh(slot), nullptr);
        EXPECT_FALSE(ParticleRendererTestAccess::Linked(*renderer, slot));
    }
}

// The first resolve gives slot 0 a converted strip and slot 1 a link. The second uses slot 0 for
// another mesh and slot 1 for none, so leftovers of either kind would show.
TEST_F(ParticleRendererComponentTest, ALaterResolveLeavesNoStaleTriangleListOrLink)
{
    ParticleSystem* system = nullptr;
    ParticleRenderer* renderer = MakeRenderer(system);
    Mesh* strip = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 3}, MeshTopology::TriangleStrip);
    Mesh* triangles = MakeQuadMesh();
    renderer->meshRefs[0].instanceId = strip->GetInstanceId();
    renderer->meshRefs[1].instanceId = triangles->GetInstanceId();
    renderer->ResolveMeshes();
    ASSERT_NE(renderer->GetTriangleList(0), nullptr);
    ASSERT_TRUE(ParticleRendererTestAccess::Linked(*renderer, 1));
    // The strip goes: the triangle mesh moves to slot 0 and must draw its own indices, and
    // slot 1's link of the earlier resolve is unlinked.
    renderer->SetMeshRef(0, ObjectRef{});
    // SetMeshRef resolves by itself, so no ResolveMeshes call is needed here, unlike after the
    // direct writes to meshRefs above.
    EXPECT_EQ(renderer->GetCachedMesh(0), triangles);
    EXPECT_EQ(renderer->GetTriangleList(0), nullptr);
    EXPECT_FALSE(ParticleRendererTestAccess::Linked(*renderer, 1));
    EXPECT_EQ(ParticleRendererTestAccess::TriangleIndices(*renderer, 1).Size(), 0u);
}

}  // namespace
