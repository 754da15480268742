// Cloth and the cloth system over a fake skinned renderer whose vertex buffer lives on the CPU:
// welding, fixed particles, the frame hook's delta and scene lifetime, fading, colliders, the
// settings' clamps, releases from other threads, and a pinned sheet hanging under gravity.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <bit>
#include <chrono>
#include <thread>
#include <vector>

#include "core/services/cloth_interface.h"
#include "core/services/module_interface_slots.h"
#include "core/startup/global_run_flag.h"
#include "graphics/mesh/mesh.h"
#include "modules/physics3d/cloth.h"
#include "modules/physics3d/cloth_system.h"
#include "modules/physics3d/sphere_shape_collider.h"
#include "objects/native_class_registration.h"
#include "objects/object_destruction.h"
#include "runtime/frame_flags.h"
#include "tests/modules/physics3d/fake_skinned_cloth_renderers.h"
#include "tests/modules/physics3d/physics3d_render_fixture.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// The render library registers the skinned mesh renderer a cloth requires on its entity; the
// fake renderers behind the slot stand for its skinning.
void RegisterClothTestClasses() { ClothSystems::RegisterClasses(); }

// Bundles the cloth's class and transfer registration as a library, so that engine startup runs
// both along with those of the base fixture and "Cloth" can then be added by name.
EngineTestLibrary ClothTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = &RegisterClothTestClasses;
    library.registerTransfers = &ClothSystems::RegisterTransfers;
    return library;
}

constexpr float Frame = 1.0f / 60.0f;

// Runs real cloths against renderers that live on the CPU. MakeCloth sets up an entity, RunFrames
// drives fading, stepping and write-back as a rendered frame would, and the tests then read the
// results from the cloth, the SDK or the fake vertex buffer.
class ClothTest : public Physics3DRenderFixture {
protected:
    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        // The base fixture fills in its options first; the cloth library is then appended to its
        // list and does not replace it.
        Physics3DRenderFixture::ExtendStartup(options);
        options.libraries.push_back(ClothTestLibrary());
    }
    void SetUp() override
    {
        Physics3DRenderFixture::SetUp();
        ClothSystems::Initialise();
        // The slot holds a plain pointer to a member of this fixture, so TearDown has to clear it
        // before the fixture goes away.
        SetSkinnedClothRenderers(&renderers);
        // Both flags are process-wide. Their old values are read before they are switched on,
        // because the frame hook does nothing while graphics are inactive, and TearDown puts them
        // back for the tests that follow.
        graphicsWasActive = IsGraphicsActive();
        globalFlagWas = GetGlobalFlag();
        SetGraphicsActive(true);
        SetGlobalFlag(true);
    }
    void TearDown() override
    {
        SetGraphicsActive(graphicsWasActive);
        SetGlobalFlag(globalFlagWas);
        // The objects go first: their SDK cloths are released or queued, then the module
        // releases the queue with the scene.
        Physics3DRenderFixture::TearDown();
        // Comes after the base teardown, since destroying the objects may still hand cloths to the
        // system, and before the renderer slot is cleared.
        ClothSystems::Shutdown();
        SetSkinnedClothRenderers(nullptr);
    }

    Mesh* MakeMesh(const std::vector<Vector3f>& positions, const std::vector<uint16_t>& indices)
    {
        auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label68, CreateMode::Normal));
        mesh->SetName("Sheet");
        // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. After a failure the mesh is returned all the same.
        EXPECT_TRUE(mesh->SetVertices(positions.data(), uint32_t(positions.size())));
        EXPECT_TRUE(mesh->AddSubMesh(int32_t(MeshTopology::Triangles), indices.data(), uint32_t(indices.size())));
        return mesh;
    }

    // An n x n grid in the x-z plane, spacing 0.1, row z = 0 first.
    static void Grid(int32_t n, std::vector<Vector3f>& positions, std::vector<uint16_t>& indices)
    {
        // Appends without clearing, so the caller passes empty vectors. Vertex (x, z) gets the
        // index z * n + x; the tests rely on this when they pin a row or pick the middle vertex.
        for (int32_t z = 0; z < n; ++z)
            for (int32_t x = 0; x < n; ++x)
                positions.push_back({0.1f * float(x), 0.0f, 0.1f * float(z)});
        for (int32_t z = 0; z + 1 < n; ++z)
            for (int32_t x = 0; x + 1 < n; ++x) {
                // The four corners of one cell, with c one row further on. For n = 3 the first
                // cell is 0, 1, 3, 4 and gives the triangles (0, 3, 1) and (1, 3, 4), both facing
                // up.
                const uint16_t a = uint16_t(z * n + x), b = uint16_t(a + 1), c = uint16_t(a + n), d = uint16_t(c + 1);
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
    }

    // The cloth entity: the renderer is registered before the cloth joins, as a scene loads.
    Cloth* MakeCloth(const std::vector<Vector3f>& positions, const std::vector<uint16_t>& indices,
                     FakeSkinnedRenderers::Record** record = nullptr)
    {
        // The entity is made without components because the cloth looks for its renderer when it
        // is added. With the order changed, it would find no mesh to build from.
        Entity* entity = MakeEntity("Cloth", {0.0f, 0.0f, 0.0f}, {});
        FakeSkinnedRenderers::Record& added = renderers.Add(entity, MakeMesh(positions, indices), positions);
        if (record != nullptr)
            *record = &added;
        Entity::AddComponentsByName(entity, {"Cloth"});
        return Get<Cloth>(entity);
    }

    // A rendered frame: the late update of every cloth (which fades it in), then hook 71.
    void RunFrames(int32_t count, float delta = Frame)
    {
        for (int32_t i = 0; i < count; ++i) {
            // A record whose cloth has been destroyed holds null and is passed over. For a delta
            // of 0 the inverse is passed as 0, which avoids a division by zero.
            for (auto& record : renderers.records)
                if (record->cloth != nullptr)
                    static_cast<Cloth*>(record->cloth)->LateUpdateWith(delta, delta > 0.0f ? 1.0f / delta : 0.0f);
            ClothSystems::RunFrame(delta);
        }
    }

    // Builds the SDK cloth anew from the current settings. Tests call it after SetCoefficients,
    // because which particles are fixed is settled when the cloth is created.
    static void Rebuild(Cloth& cloth)
    {
        cloth.Destroy();
        cloth.Create();
    }

    FakeSkinnedRenderers renderers;
    bool graphicsWasActive = false;
    bool globalFlagWas = false;
};

TEST_F(ClothTest, WeldedVerticesShareOneParticleAndBothCopiesMoveAlike)
{
    // Two triangles over four corners, given as six vertices: 2 = 1 and 5 = 3 in position.
    const std::vector<Vector3f> quad{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 0, 1}};
    FakeSkinnedRenderers::Record* record = nullptr;
    // Six vertices less two repeats give four particles. The second triangle names the copies 2
    // and 5, so the two triangles hang together only if welding joins them.
    Cloth* cloth = MakeCloth(quad, {0, 3, 1, 2, 5, 4}, &record);
    ASSERT_NE(cloth->GetSdkCloth(), nullptr);
    EXPECT_EQ(cloth->GetParticleCount(), 4u);
    EXPECT_EQ(cloth->GetRenderVertexCount(), 6u);
    EXPECT_EQ(cloth->GetVertexToParticle()[2], cloth->GetVertexToParticle()[1]);

    RunFrames(40);
    const Vector3f one = renderers.PositionAt(*record, 1), two = renderers.PositionAt(*record, 2);
    EXPECT_LT(one.y, -0.01f);  // free particles fall
    // Compared exactly: both copies are written from the same particle, so not even a rounding
    // difference may appear between them.
    EXPECT_EQ(one, two);
    EXPECT_EQ(renderers.PositionAt(*record, 3), renderers.PositionAt(*record, 5));
    EXPECT_GT(record->uploads, 0);
}

TEST_F(ClothTest, TheWriteBackGivesEachVertexTheNormalOfTheFacesAroundItsParticleAndBoundsOfAllParticles)
{
    // A 5 x 5 sheet pinned at two corners sags as it falls, so the faces around a particle
    // differ. Vertex 25 repeats vertex 0 and the first triangle uses it: welded, it must take
    // particle 0's normal and position.
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    Grid(5, positions, indices);
    positions.push_back(positions[0]);
    // Puts the repeated vertex in the place of vertex 0 in the first triangle. Were it not welded,
    // particle 0 would lose that face and its normal would differ from the expected sum.
    indices[0] = 25;
    FakeSkinnedRenderers::Record* record = nullptr;
    Cloth* cloth = MakeCloth(positions, indices, &record);
    ASSERT_EQ(cloth->GetParticleCount(), 25u);
    // One coefficient for each particle, so 25 and not the 26 render vertices. Entries left at the
    // default stay free to move; those with a maximum distance of 0 are pinned.
    std::vector<ClothCoefficient> coefficients(25);
    coefficients[0].maxDistance = coefficients[4].maxDistance = 0.0f;
    ASSERT_TRUE(cloth->SetCoefficients(coefficients.data(), 25));
    Rebuild(*cloth);
    RunFrames(30);

    // Expected: the normalised sum of the unnormalised face normals, by a walk over the faces.
    const DynamicArray<Vector3f>& particles = cloth->GetParticlePositions();
    std::vector<Vector3f> sums(25, Vector3f{0.0f, 0.0f, 0.0f});
    const DynamicArray<uint16_t>& triangles = cloth->GetTriangles();
    for (uint32_t t = 0; t + 3 <= triangles.Size(); t += 3) {
        const uint16_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        // The cross product is left unnormalised on purpose: its length is twice the face's area,
        // so larger faces weigh more in the sum. The normals written to the renderer use the same
        // weighting.
        const Vector3f n = Cross(particles[b] - particles[a], particles[c] - particles[a]);
        for (uint16_t k : {a, b, c})
            sums[k] = sums[k] + n;
    }
    const DynamicArray<uint16_t>& particleOf = cloth->GetVertexToParticle();
    // The range starts at a real particle and not at zero, which would wrongly stretch it to the
    // origin if the whole sheet lay to one side.
    float low[3] = {particles[0].x, particles[0].y, particles[0].z}, high[3] = {low[0], low[1], low[2]};
    for (uint32_t i = 0; i < uint32_t(positions.size()); ++i) {
        const Vector3f expected = Normalize(sums[particleOf[i]]);
        const Vector3f written = renderers.NormalAt(*record, i);
        EXPECT_NEAR(written.x, expected.x, 1e-5f) << "vertex " << i;
        EXPECT_NEAR(written.y, expected.y, 1e-5f) << "vertex " << i;
        EXPECT_NEAR(written.z, expected.z, 1e-5f) << "vertex " << i;
        // Positions are checked for equality, as they are copied, whereas the normals above are
        // computed by another path and need a tolerance.
        EXPECT_EQ(renderers.PositionAt(*record, i), particles[particleOf[i]]) << "vertex " << i;
        const Vector3f& p = particles[particleOf[i]];
        const float at[3] = {p.x, p.y, p.z};
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], at[axis]);
            high[axis] = std::max(high[axis], at[axis]);
        }
    }
    // The length of the cross product of two unit normals is the sine of the angle between them.
    // Vertices 7 and 17 lie in rows 1 and 3 of the middle column; on a flat sheet all normals
    // agree and the checks above would prove little.
    EXPECT_GT(Magnitude(Cross(renderers.NormalAt(*record, 7), renderers.NormalAt(*record, 17))), 0.01f)
        << "the sheet should have folded";
    // The entity sits at the origin unrotated: world and cloth frames agree. One unit of room.
    const AABB& bounds = cloth->GetBounds();
    const Vector3f least = bounds.center - bounds.extents, most = bounds.center + bounds.extents;
    const float boundsLow[3] = {least.x, least.y, least.z}, boundsHigh[3] = {most.x, most.y, most.z};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(boundsLow[axis], low[axis] - 1.0f, 1e-5f) << "axis " << axis;
        EXPECT_NEAR(boundsHigh[axis], high[axis] + 1.0f, 1e-5f) << "axis " << axis;
    }
}

TEST_F(ClothTest, EveryParticleFixedGivesNoClothAndOneLog)
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    Grid(3, positions, indices);
    Cloth* cloth = MakeCloth(positions, indices);
    // With default coefficients the same mesh does make a cloth, so the missing one after the
    // rebuild is due to the fixed particles alone.
    ASSERT_NE(cloth->GetSdkCloth(), nullptr);
    std::vector<ClothCoefficient> fixed(cloth->GetParticleCount(), ClothCoefficient{0.0f, 0.0f});
    ASSERT_TRUE(cloth->SetCoefficients(fixed.data(), uint32_t(fixed.size())));

    // Capturing starts right before the rebuild, so the single report counted below belongs to the
    // refused creation.
    ReportCapture reports;
    Rebuild(*cloth);
    EXPECT_EQ(cloth->GetSdkCloth(), nullptr);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Log);
    // The report carries the cloth's instance id, which ties the message to the object it is
    // about.
    EXPECT_EQ(reports.Reports()[0].context, cloth->GetInstanceId());
}

TEST_F(ClothTest, CoefficientCopyTakesTheShorterLengthAndReportsAMismatch)
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    Grid(3, positions, indices);
    Cloth* cloth = MakeCloth(positions, indices);
    ASSERT_EQ(cloth->GetCoefficients().Size(), 9u);
    const std::vector<ClothCoefficient> shorter(4, ClothCoefficient{0.25f, 0.5f});
    // Returns false for the mismatch, yet still copies what fits: entries 0 to 3 take the new
    // value and entry 4 keeps its default.
    EXPECT_FALSE(cloth->SetCoefficients(shorter.data(), 4));
    EXPECT_EQ(cloth->GetCoefficients()[3].maxDistance, 0.25f);
    EXPECT_EQ(cloth->GetCoefficients()[4].maxDistance, ClothCoefficient{}.maxDistance);
    const std::vector<ClothCoefficient> longer(20, ClothCoefficient{0.75f, 0.5f});
    // Of the twenty entries the first nine are taken. The array keeps the size of the particle
    // count and does not grow with the input.
    EXPECT_FALSE(cloth->SetCoefficients(longer.data(), 20));
    EXPECT_EQ(cloth->GetCoefficients().Size(), 9u);
    EXPECT_EQ(cloth->GetCoefficients()[8].maxDistance, 0.75f);
}

TEST_F(ClothTest, DegenerateTrianglesNeverReachTheFabric)
{
    // Vertices 1 and 2 weld: triangle (0, 1, 2) collapses; (1, 3, 4) stays.
    const std::vector<Vector3f> positions{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    // After welding the first triangle reads (0, 1, 1) and is dropped. The other two remain, which
    // makes the six indices expected below.
    Cloth* cloth = MakeCloth(positions, {0, 1, 2, 1, 3, 4, 0, 3, 1});
    ASSERT_NE(cloth->GetSdkCloth(), nullptr);
    const DynamicArray<uint16_t>& triangles = cloth->GetTriangles();
    ASSERT_EQ(triangles.Size(), 6u);
    for (uint32_t t = 0; t < triangles.Size(); t += 3)
        EXPECT_TRUE(triangles[t] != triangles[t + 1] && triangles[t + 1] != triangles[t + 2] &&
                    triangles[t] != triangles[t + 2]);
    // Two triangles have six sides and share the one between vertices 1 and 3, so 6 - 1 = 5 links.
    // A link made twice, or one from the collapsed triangle, would change the count.
    EXPECT_EQ(PhysicsSdk::GetClothLinkCount(cloth->GetSdkCloth()), 5u);  // the edges of two triangles
}

TEST_F(ClothTest, SettingsAreClamped)
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    Grid(2, positions, indices);
    Cloth* cloth = MakeCloth(positions, indices);
    // A live SDK cloth is needed, since some of the checks below read the value that reached the
    // SDK and not the one stored in the component.
    ASSERT_NE(cloth->GetSdkCloth(), nullptr);
    cloth->SetSolverFrequency(0.5f);
    EXPECT_EQ(cloth->GetSolverFrequency(), 1.0f);
    EXPECT_EQ(PhysicsSdk::GetClothSolverFrequency(cloth->GetSdkCloth()), 1.0f);
    cloth->SetStretchStiffness(-1.0f);
    EXPECT_EQ(cloth->GetStretchStiffness(), 0.0f);
    cloth->SetBendStiffness(3.0f);
    // Read from the SDK's bending phase: 3 is above the range and arrives as 1.
    EXPECT_EQ(PhysicsSdk::GetClothPhaseStiffness(cloth->GetSdkCloth(), PhysicsSdk::ClothPhase::Bending), 1.0f);
    cloth->SetDamping(2.0f);
    EXPECT_EQ(cloth->GetDamping(), 1.0f);
    cloth->SetSleepThreshold(-1.0f);
    EXPECT_EQ(cloth->GetSleepThreshold(), 0.0f);
    cloth->SetFriction(-0.5f);
    EXPECT_EQ(cloth->GetFriction(), 0.0f);
}

TEST_F(ClothTest, FadingOutFallsLinearlyThenDisables)
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    Grid(2, positions, indices);
    Cloth* cloth = MakeCloth(positions, indices);
    // Fade time 0 jumps at the next late update.
    cloth->SetEnabledFading(true, 0.0f);
    // One late update is needed even for a fade time of 0, as the weight changes there and not in
    // SetEnabledFading.
    cloth->LateUpdateWith(Frame, 60.0f);
    EXPECT_EQ(cloth->GetFadeWeight(), 1.0f);

    cloth->SetEnabledFading(false, 2.0f);
    // A fade over 2 seconds loses 0.5 / 2 = 0.25 in each half-second update, so four updates bring
    // the weight from 1 to 0.
    for (float expected : {0.75f, 0.5f, 0.25f, 0.0f}) {
        cloth->LateUpdateWith(0.5f, 2.0f);
        EXPECT_FLOAT_EQ(cloth->GetFadeWeight(), expected);
        // The cloth is still enabled in the update that reaches 0. The next update finds the
        // weight at 0 and disables it, so a last frame at weight 0 is still shown.
        EXPECT_TRUE(cloth->IsEnabled());
    }
    cloth->LateUpdateWith(0.5f, 2.0f);
    EXPECT_FALSE(cloth->IsEnabled());
    // Disabling puts the SDK cloth to sleep and does not release it, so fading in again can go on
    // with the same one.
    EXPECT_TRUE(PhysicsSdk::IsClothSleeping(cloth->GetSdkCloth()));

    // Fading in on a disabled cloth enables it and rises from 0.
    cloth->SetEnabledFading(true, 1.0f);
    // Enabled at once, without waiting for a late update; only the weight has to rise, by 0.25 / 1
    // in the first quarter second.
    EXPECT_TRUE(cloth->IsEnabled());
    EXPECT_EQ(cloth->GetFadeWeight(), 0.0f);
    cloth->LateUpdateWith(0.25f, 4.0f);
    EXPECT_FLOAT_EQ(cloth->GetFadeWeight(), 0.25f);
    EXPECT_FALSE(PhysicsSdk::IsClothSleeping(cloth->GetSdkCloth()));
}

TEST_F(ClothTest, SpherePairsResolveToDistinctSpheres)
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    Grid(2, positions, indices);
    Cloth* cloth = MakeCloth(positions, indices);
    ASSERT_NE(cloth->GetSdkCloth(), nullptr);
    SphereShapeCollider* a = Get<SphereShapeCollider>(MakeEntity("A", {0, -1, 0}, {"SphereCollider"}));
    SphereShapeCollider* b = Get<SphereShapeCollider>(MakeEntity("B", {1, -1, 0}, {"SphereCollider"}));
    // The pairs refer to colliders by instance id, and an id of 0 stands for no collider.
    const ObjectRef refA{a->GetInstanceId()}, refB{b->GetInstanceId()}, none{0};

    struct Case {
        std::vector<ClothSpherePair> pairs;
        uint32_t spheres;
        uint32_t capsules;
    };
    // A sphere counts once however often it is named, while each pair of two different spheres
    // adds a capsule. The last row shows both rules: A with B and B with A give two spheres but
    // two capsules, so pairs are not merged.
    const Case cases[] = {
        {{{refA, refA}}, 1, 0},
        {{{refA, none}}, 1, 0},
        {{{refA, refB}}, 2, 1},
        {{{refA, refB}, {refB, refA}}, 2, 2},
    };
    for (const Case& c : cases) {
        DynamicArray<ClothSpherePair> pairs(Label68);
        for (const ClothSpherePair& pair : c.pairs)
            pairs.PushBack(pair);
        // Replaces the colliders of the row before. If they added up, the last row would count
        // three capsules and not two.
        cloth->SetSphereColliders(pairs);
        EXPECT_EQ(PhysicsSdk::GetClothCollisionSphereCount(cloth->GetSdkCloth()), c.spheres);
        EXPECT_EQ(PhysicsSdk::GetClothCollisionCapsuleCount(cloth->GetSdkCloth()), c.capsules);
    }
}

TEST_F(ClothTest, TheHookSmoothsTheDeltaAfterTheFirstFrame)
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    Grid(2, positions, indices);
    MakeCloth(positions, indices);
    // The first frame has no earlier value to blend with, so its delta is taken as it is; the
    // second is a weighted mix of the new delta and the kept one.
    ClothSystems::RunFrame(0.02f);
    EXPECT_FLOAT_EQ(ClothSystems::GetSmoothedDelta(), 0.02f);
    ClothSystems::RunFrame(0.04f);
    EXPECT_FLOAT_EQ(ClothSystems::GetSmoothedDelta(), float(0.04 * ClothSystems::SmoothingNew + 0.02 * ClothSystems::SmoothingOld));

    // Graphics inactive: nothing runs and the smoothed delta stays.
    const float kept = ClothSystems::GetSmoothedDelta();
    const int32_t uploads = renderers.records[0]->uploads;
    SetGraphicsActive(false);
    // A delta far from the kept value, so that any smoothing done while graphics are inactive
    // would show at once.
    ClothSystems::RunFrame(0.5f);
    EXPECT_EQ(ClothSystems::GetSmoothedDelta(), kept);
    EXPECT_EQ(renderers.records[0]->uploads, uploads);
}

TEST_F(ClothTest, DeltaZeroWritesBackWithoutStepping)
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    Grid(3, positions, indices);
    FakeSkinnedRenderers::Record* record = nullptr;
    Cloth* cloth = MakeCloth(positions, indices, &record);
    RunFrames(40);
    // Vertex 4 is the middle of the 3 x 3 grid. The check that it has fallen matters, since a
    // sheet still at rest could not tell the write-back from the skinned rest pose.
    const Vector3f fallen = renderers.PositionAt(*record, 4);
    ASSERT_LT(fallen.y, -0.001f);

    // The skinning pass writes the rest pose again; the write-back puts the same particles over it.
    RunFrames(1, 0.0f);
    EXPECT_EQ(renderers.PositionAt(*record, 4), fallen);
    EXPECT_EQ(cloth->GetParticlePositions()[4], fallen);
}

TEST_F(ClothTest, TheHookAfterTheLastClothReleasesTheScene)
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    Grid(2, positions, indices);
    Cloth* cloth = MakeCloth(positions, indices);
    // Peek returns the scene without making one, so it can also show that none is left. This
    // pointer is good only up to the RunFrame below, which releases the scene.
    PhysicsSdk::ClothScene* scene = ClothSystems::PeekClothScene();
    ASSERT_NE(scene, nullptr);
    // Afterwards the cloth is either waiting in the release queue or already out of the scene, and
    // the loop below ends on both. It gives up after 2000 waits of a millisecond, so a lost
    // release fails the test and does not hang it.
    DestroyObjectChecked(cloth, true);
    // The destructor may run on the deletion thread: wait until it has handed its cloth over.
    for (int i = 0; i < 2000 && ClothSystems::GetQueuedReleaseCount() == 0 && PhysicsSdk::GetClothCount(scene) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The hook empties the queue, finds no cloth left in the scene and releases the scene with it.
    ClothSystems::RunFrame(Frame);
    EXPECT_EQ(ClothSystems::PeekClothScene(), nullptr);

    // The next cloth makes a new scene with the gravity of now.
    manager->SetGravity(Vector3f{0.0f, -2.0f, 0.0f});
    MakeCloth(positions, indices);
    ASSERT_NE(ClothSystems::PeekClothScene(), nullptr);
    // The gravity was changed while no scene existed, so the new one can have it only by reading
    // the manager when it is made.
    EXPECT_EQ(PhysicsSdk::GetClothSceneGravity(ClothSystems::PeekClothScene()).y, -2.0f);
}

TEST_F(ClothTest, AReleaseFromAnotherThreadWaitsForTheMainThread)
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    Grid(2, positions, indices);
    Cloth* cloth = MakeCloth(positions, indices);
    PhysicsSdk::ClothScene* scene = ClothSystems::PeekClothScene();
    ASSERT_EQ(PhysicsSdk::GetClothCount(scene), 1);

    // A second SDK cloth in the scene, released from a worker as the deletion thread would.
    std::vector<PhysicsSdk::ClothParticle> particles(4, PhysicsSdk::ClothParticle{{}, 1.0f});
    // The low bit of i gives x and the next bit gives z, so the four particles are the corners of
    // a unit square: (0, 0), (1, 0), (0, 1), (1, 1).
    for (int i = 0; i < 4; ++i)
        particles[size_t(i)].position = PhysicsSdk::Vec3{float(i & 1), 0.0f, float(i >> 1)};
    const uint16_t triangles[] = {0, 2, 1, 1, 2, 3};
    PhysicsSdk::ClothFabric* fabric =
        PhysicsSdk::CookClothFabric(Physics3D::GetSdk(), particles.data(), 4, triangles, 2, PhysicsSdk::Vec3{});
    PhysicsSdk::Cloth* other = PhysicsSdk::CreateCloth(Physics3D::GetSdk(), PhysicsSdk::Pose{}, fabric, particles.data());
    // Points at the live component on purpose. A write-back that still found this link would treat
    // the second SDK cloth as the component's own, so ReleaseOrQueue has to clear it while the
    // cloth waits.
    PhysicsSdk::SetClothUserData(other, cloth);
    PhysicsSdk::AddCloth(scene, other);
    // Joined at once, so the worker has finished before the checks and nothing else changes the
    // queue while they run.
    std::thread([&] { ClothSystems::ReleaseOrQueue(other, fabric); }).join();
    EXPECT_EQ(ClothSystems::GetQueuedReleaseCount(), 1);
    EXPECT_EQ(PhysicsSdk::GetClothUserData(other), nullptr);  // the write-back passes it by
    ClothSystems::RunFrame(Frame);
    EXPECT_EQ(ClothSystems::GetQueuedReleaseCount(), 0);
    // Only the component's own cloth stays. The queued one was released by the frame hook, on the
    // main thread.
    EXPECT_EQ(PhysicsSdk::GetClothCount(scene), 1);
}

TEST_F(ClothTest, ASheetPinnedAlongOneEdgeHangsBelowItWithLinksNearTheirRestLength)
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    Grid(10, positions, indices);
    Cloth* cloth = MakeCloth(positions, indices);
    ASSERT_EQ(cloth->GetParticleCount(), 100u);
    // The grid has no repeated positions, so welding keeps the 100 vertices as 100 particles and
    // the first ten entries are the row z = 0.
    std::vector<ClothCoefficient> coefficients(100);
    for (int x = 0; x < 10; ++x)
        coefficients[size_t(x)].maxDistance = 0.0f;  // row z = 0
    ASSERT_TRUE(cloth->SetCoefficients(coefficients.data(), 100));
    Rebuild(*cloth);
    ASSERT_NE(cloth->GetSdkCloth(), nullptr);

    // 180 frames of 1/60 second are 3 seconds, enough for the sheet to swing down under gravity
    // before its shape is checked.
    RunFrames(180);

    const DynamicArray<Vector3f>& particles = cloth->GetParticlePositions();
    for (uint32_t k = 0; k < 100; ++k) {
        // The start positions tell the pinned row from the free ones; they may be indexed by
        // particle because no vertex was merged.
        if (positions[k].z == 0.0f)
            EXPECT_NEAR(particles[k].y, 0.0f, 1e-5f) << "pinned particle " << k;
        else
            EXPECT_LT(particles[k].y, -0.01f) << "free particle " << k;
    }
    PhysicsSdk::Cloth* sdk = cloth->GetSdkCloth();
    for (uint32_t link = 0; link < PhysicsSdk::GetClothLinkCount(sdk); ++link) {
        uint32_t a = 0, b = 0;
        float rest = 0.0f;
        PhysicsSdk::GetClothLink(sdk, link, a, b, rest);
        const float length = Magnitude(particles[a] - particles[b]);
        // The tolerance is a tenth of each link's own rest length, so short edges and longer
        // diagonals are held to the same relative stretch.
        EXPECT_NEAR(length, rest, 0.1f * rest) << "link " << a << "-" << b;
    }
}

// The stored form, field by field: both byte orders read the same values, and the write gives
// the native bytes back.
std::vector<uint8_t> StoredCloth(bool swapped)
{
    std::vector<uint8_t> bytes;
    // Writes four bytes, lowest first for the native order and highest first when swapped. The
    // value 2 becomes 2, 0, 0, 0 or 0, 0, 0, 2.
    const auto word = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (swapped ? 24 - 8 * i : 8 * i)));
    };
    // The float's bits go through the same path as an integer, so its bytes are swapped in the
    // same way.
    const auto real = [&](float value) { word(std::bit_cast<uint32_t>(value)); };
    // Bytes given here are the same in both orders. That is right for single-byte flags and their
    // padding, and for a reference that is zero throughout.
    const auto raw = [&](std::initializer_list<uint8_t> values) { bytes.insert(bytes.end(), values); };
    raw({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});  // the entity reference, enabled
    real(0.75f);                                            // stretch
    real(0.25f);                                            // bend
    // Two one-byte flags and two bytes of padding, which bring the next float back to a multiple
    // of four.
    raw({0, 1, 0, 0});                                      // no tethers, gravity
    for (float value : {0.5f, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 4.0f, 0.125f, 0.5f, 0.375f, 2.5f})
        real(value);  // damping, external and random accelerations, drag, inertia, friction, mass scale
    raw({0, 1, 0, 0});  // discrete collision, virtual particles
    real(120.0f);       // solver frequency
    real(0.0625f);      // sleep threshold
    // The number of coefficients, followed by two floats for each: (0, 1) and (0.5, 0.25). The
    // fractions in this form are exact in binary, so the test can compare them for equality.
    word(2);
    for (float value : {0.0f, 1.0f, 0.5f, 0.25f})
        real(value);
    word(0);  // capsule colliders
    word(0);  // sphere pairs
    return bytes;
}

TEST_F(ClothTest, TheStoredFormReadsInBothByteOrdersAndWritesBack)
{
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        auto* cloth = static_cast<Cloth*>(ProduceObject(&Cloth::typeRecord, 0, Label68, CreateMode::Normal));
        BoundReader reader(StoredCloth(swapped));
        if (swapped)
            cloth->TransferReadSwapped(reader.transfer);
        else
            cloth->TransferRead(reader.transfer);
        // Both orders have the same length, 112 bytes. Ending exactly there shows that no field
        // was skipped or read twice.
        EXPECT_EQ(reader.End(), uint32_t(StoredCloth(false).size()));
        EXPECT_EQ(cloth->GetStretchStiffness(), 0.75f);
        EXPECT_EQ(cloth->GetBendStiffness(), 0.25f);
        EXPECT_TRUE(cloth->GetUseGravity());
        EXPECT_EQ(cloth->GetDamping(), 0.5f);
        EXPECT_EQ(cloth->GetExternalAcceleration(), (Vector3f{1.0f, 2.0f, 3.0f}));
        EXPECT_EQ(cloth->GetFriction(), 0.375f);
        EXPECT_EQ(cloth->GetSolverFrequency(), 120.0f);
        EXPECT_EQ(cloth->GetSleepThreshold(), 0.0625f);
        ASSERT_EQ(cloth->GetCoefficients().Size(), 2u);
        // Entry 1 is checked because it is reached only if the count and the size of an entry are
        // both read correctly.
        EXPECT_EQ(cloth->GetCoefficients()[1].maxDistance, 0.5f);
        EXPECT_EQ(cloth->GetCoefficients()[1].sphereDistance, 0.25f);

        BoundWriter writer;
        cloth->TransferWrite(writer.transfer);
        // The writer gives the native order whichever order was read, so one expected byte string
        // serves both rounds.
        EXPECT_EQ(writer.Complete(), StoredCloth(false));
        // The cloth was produced without an entity, so no entity's destruction takes it along and
        // the test has to destroy it itself.
        NativeObject::Destroy(cloth);
    }
}

}  // namespace
