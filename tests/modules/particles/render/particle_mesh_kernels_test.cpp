// The mesh particle kernels: the default layout channel by channel, missing mesh channels, texture sets repeated from below, the
// pivot offset, the rotation about the default axis, the mesh choice on an interval boundary
// and the chunk restart of the 16-bit indices.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "modules/particles/particle_random.h"
#include "modules/particles/render/particle_frame_data.h"
#include "modules/particles/render/particle_mesh_kernels.h"
#include "tests/modules/particles/render/particle_render_test_support.h"

namespace {

// Runs the mesh particle kernels on small hand-filled particle stores and checks the raw vertex
// and index bytes they write. A test builds a system with MakeParticles, changes renderer settings
// or particle arrays where it needs to, and then calls Generate, which plans the meshes, prepares
// the streams, runs one kernel and returns the output by value. Changes must come before Generate,
// because it reads both the settings and the store. FloatAt then picks single channels out of the
// bytes by vertex and byte offset.
class ParticleMeshKernelsTest : public ParticleRendererTest {
protected:
    // count particles at (i, 0, 0), size 2, no rotation, colour 0x80402010.
    ParticleSystem* MakeParticles(uint32_t count)
    {
        ParticleSystem* system = MakeSystem();
        FillParticles(*system, count);
        return system;
    }
    static void FillParticles(ParticleSystem& system, uint32_t count)
    {
        std::vector<Vector3f> positions;
        for (uint32_t i = 0; i < count; ++i)
            positions.push_back(Vector3f(float(i), 0.0f, 0.0f));
        WriteParticles(system, positions, std::vector<Vector3f>(count), std::vector<float>(count, 1.0f));
        ParticleData& data = system.GetData();
        data.EnableRotationAxis();
        // The count is rounded up to whole groups of four, so 5 particles fill 8 entries. The
        // entries behind the last particle hold the same plain values instead of leftovers, for
        // code that works on four at a time.
        for (uint32_t i = 0; i < ((count + 3) & ~3u); ++i) {
            data.size[0].Floats()[i] = 2.0f;
            data.rotation[2].Floats()[i] = 0.0f;
            data.color.Words()[i] = 0x80402010u;
            // The seed is the particle's index, so refilling a store with more particles gives the
            // earlier ones the same seeds, and with them the same mesh choice.
            data.randomSeed.Words()[i] = i;
            for (int axis = 0; axis < 3; ++axis)
                data.rotationAxis[axis].Floats()[i] = 0.0f;
        }
    }

    // The renderer's mesh set and layout for the meshes, then the job's own steps.
    struct Output {
        // Ends with 16 guard bytes of 0xAB behind the planned vertices, so size() is 16 more than
        // the vertex data.
        std::vector<uint8_t> vertices;
        // Ends with four guard entries of 0xABAB behind the planned indices.
        std::vector<uint16_t> indices;
        uint32_t stride;
    };
    // With a system scale the draw applies it (as for a system in world space); without one it
    // skips it. A grown count refills the store with that many particles after the planning, as
    // an emission between the preparation and the job would.
    Output Generate(ParticleSystem& system, const std::vector<Mesh*>& meshes, uint32_t mask, bool custom,
                    const Vector3f* systemScale = nullptr, uint32_t grownCount = 0)
    {
        ParticleRenderer* renderer = system.GetRenderer();
        renderer->settings.renderMode = ParticleRenderSettings::Meshes;
        renderer->settings.useCustomVertexStreams = custom ? 1 : 0;
        renderer->settings.vertexStreamMask = mask;
        for (uint32_t slot = 0; slot < meshes.size(); ++slot)
            renderer->meshRefs[slot].instanceId = meshes[slot]->GetInstanceId();
        // The slots need their instance ids first, and the layout is built once the meshes are
        // resolved.
        renderer->ResolveMeshes();
        renderer->BuildVertexLayout();
        ParticleDrawData draw;
        // The vertex and index totals are fixed here from the current particle count. The output
        // buffers are sized from them, whatever happens to the store afterwards.
        renderer->BuildMeshSet(draw.meshSet, system.GetData());
        if (grownCount != 0)
            FillParticles(system, grownCount);
        // Copied only after BuildVertexLayout, so the draw and the stride read below come from the
        // same finished settings.
        draw.renderSettings = renderer->settings;
        draw.drawFlags = 1u | (1u << ParticleDrawFlags::TilesYShift);
        if (systemScale != nullptr)
            draw.systemScale = *systemScale;
        else
            draw.drawFlags |= ParticleDrawFlags::SkipSystemScale;
        ParticleRenderShare share = system.TakeRenderShare();
        draw.share = share;
        GeometryScratch scratch;
        // Sized by the count after any growth, unlike the output: with 2 particles planned and 6
        // in the store, the scratch covers 6 and the output has room for 2.
        GeometryScratch::Init(scratch, system.GetData().ParticleCount(), false, false, false);
        ParticleFrameData::PrepareVertexStreams(share, scratch, system.GetData(), draw);
        Output out;
        out.stride = renderer->settings.vertexStride;
        // Exactly the planned size plus the guard. Two quads at a stride of 36 give 8 x 36 + 16 =
        // 304 bytes, and a write past the last vertex changes an 0xAB.
        out.vertices.assign(size_t(draw.meshSet.TotalVertices()) * out.stride + 16, 0xAB);
        out.indices.assign(draw.meshSet.TotalIndices() + 4, 0xABAB);
        // The kernel follows from the number of meshes in the planned set, so a test selects it by
        // the list of meshes it passes.
        if (draw.meshSet.meshCount == 1)
            ParticleMesh::GenerateSingleMesh(draw, system.GetData(), scratch, out.vertices.data(), out.indices.data());
        else
            ParticleMesh::GenerateMultiMesh(draw, system.GetData(), scratch, out.vertices.data(), out.indices.data());
        // The scratch, the mesh references and the render share are given back only after the
        // kernel has run on them. The result owns its vectors and stays valid.
        scratch.Free();
        draw.meshSet.ReleaseMeshes();
        ReleaseParticleRenderShare(share);
        return out;
    }

    // The byte offset counts from the start of the vertex. Copying with memcpy avoids reading a
    // float through a byte pointer, which would break the aliasing rules.
    static float FloatAt(const Output& out, uint32_t vertex, uint32_t byte)
    {
        float value;
        std::memcpy(&value, out.vertices.data() + size_t(vertex) * out.stride + byte, 4);
        return value;
    }
};

TEST_F(ParticleMeshKernelsTest, MissingChannelsGiveZerosAndExactlyTheParticleColour)
{
    ParticleSystem* system = MakeParticles(1);
    Mesh* bare = MakeQuadMesh();
    // Offsets in this layout are position 0, normal 12, colour 24 and tangent 28, 44 bytes in all.
    // The quad supplies only the position.
    const uint32_t mask = ParticleVertexStream::Position | ParticleVertexStream::Normal | ParticleVertexStream::Color |
                          ParticleVertexStream::Tangent;
    const Output out = Generate(*system, {bare}, mask, true);
    ASSERT_EQ(out.stride, 12u + 12u + 4u + 16u);
    for (uint32_t vertex = 0; vertex < 4; ++vertex) {
        // The three normal floats and the four tangent floats. Offset 24 is left out because the
        // colour there is not zero.
        for (uint32_t byte : {12u, 16u, 20u, 28u, 32u, 36u, 40u})
            EXPECT_EQ(FloatAt(out, vertex, byte), 0.0f) << vertex << " " << byte;
        uint32_t color;
        std::memcpy(&color, out.vertices.data() + vertex * out.stride + 24, 4);
        EXPECT_EQ(color, 0x80402010u);
    }
    EXPECT_EQ(std::vector<uint16_t>(out.indices.begin(), out.indices.begin() + 6),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(ParticleMeshKernelsTest, TheDefaultLayoutWritesEveryChannelAndNothingPastTheLastVertex)
{
    for (const bool meshColors : {false, true}) {
        ParticleSystem* system = MakeParticles(2);
        // Normals, no tangents, colours by case, and one texture set.
        Mesh* mesh = MakeQuadMesh({true, false, meshColors, 1});
        const Output out = Generate(*system, {mesh}, 0, false);
        ASSERT_EQ(out.stride, 12u + 12u + 4u + 8u);
        const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        // ((mesh byte + 1) x particle byte) / 256 of 0x80402010; a mesh without colours is white.
        const uint32_t color = meshColors ? 0x80001010u : 0x80402010u;
        for (uint32_t particle = 0; particle < 2; ++particle)
            for (uint32_t v = 0; v < 4; ++v) {
                const uint32_t vertex = particle * 4 + v;
                // Size 2 about the particle at (i, 0, 0).
                EXPECT_EQ(FloatAt(out, vertex, 0), float(particle) + 2.0f * corners[v][0]) << meshColors << vertex;
                EXPECT_EQ(FloatAt(out, vertex, 4), 2.0f * corners[v][1]) << meshColors << vertex;
                EXPECT_EQ(FloatAt(out, vertex, 8), 0.0f) << meshColors << vertex;
                EXPECT_EQ(FloatAt(out, vertex, 12), 0.0f) << meshColors << vertex;
                EXPECT_EQ(FloatAt(out, vertex, 16), 0.0f) << meshColors << vertex;
                EXPECT_EQ(FloatAt(out, vertex, 20), 1.0f) << meshColors << vertex;
                uint32_t word;
                std::memcpy(&word, out.vertices.data() + size_t(vertex) * out.stride + 24, 4);
                // The mesh colour is (255, 128, 0, 255). From the lowest byte up: 256 x 0x10 / 256
                // = 0x10, 129 x 0x20 / 256 = 16 = 0x10 after truncation, 1 x 0x40 / 256 = 0, and
                // 256 x 0x80 / 256 = 0x80, which makes 0x80001010.
                EXPECT_EQ(word, color) << meshColors << vertex;
                EXPECT_EQ(FloatAt(out, vertex, 28), 0.25f * float(v)) << meshColors << vertex;
                EXPECT_EQ(FloatAt(out, vertex, 32), 0.5f) << meshColors << vertex;
            }
        // Two particles of four vertices end at 8 x 36 = 288, so what remains is the 16 guard
        // bytes.
        const std::vector<uint8_t> after(out.vertices.begin() + 8 * out.stride, out.vertices.end());
        EXPECT_EQ(after, std::vector<uint8_t>(16, 0xAB)) << meshColors;
    }
}

TEST_F(ParticleMeshKernelsTest, TheSystemScaleStretchesEachAxisWhenApplied)
{
    // The quad's corner (0.5, 0.5, 0) of a size-2 particle at the origin.
    const Vector3f unit(1.0f, 1.0f, 1.0f);
    const Vector3f stretched(2.0f, 3.0f, 4.0f);
    struct Case {
        const Vector3f* scale;
        float x, y;
    };
    // Skipping the scale and applying a scale of one must give the same corner, 0.5 x 2 = 1. The
    // third case multiplies that by 2 in x and by 3 in y.
    for (const Case& c : {Case{nullptr, 1.0f, 1.0f}, Case{&unit, 1.0f, 1.0f}, Case{&stretched, 2.0f, 3.0f}}) {
        ParticleSystem* system = MakeParticles(1);
        const Output out = Generate(*system, {MakeQuadMesh({true, false, false, 1})}, 0, false, c.scale);
        EXPECT_EQ(FloatAt(out, 2, 0), c.x) << c.x;
        EXPECT_EQ(FloatAt(out, 2, 4), c.y) << c.y;
        // The quad is flat, so z stays zero even under the z scale of 4.
        EXPECT_EQ(FloatAt(out, 2, 8), 0.0f);
    }
}

TEST_F(ParticleMeshKernelsTest, ASecondTextureSetRepeatsTheFirstFollowedByZeros)
{
    ParticleSystem* system = MakeParticles(1);
    Mesh* mesh = MakeQuadMesh({false, false, false, 1});
    const uint32_t mask = ParticleVertexStream::Position | ParticleVertexStream::UV0 | ParticleVertexStream::UV1;
    const Output out = Generate(*system, {mesh}, mask, true);
    // The first set takes two floats at 12, the second four floats at 20. The mesh has just one
    // set, so the second is filled from it.
    ASSERT_EQ(out.stride, 12u + 8u + 16u);
    for (uint32_t vertex = 0; vertex < 4; ++vertex) {
        EXPECT_EQ(FloatAt(out, vertex, 20), FloatAt(out, vertex, 12));
        EXPECT_EQ(FloatAt(out, vertex, 24), FloatAt(out, vertex, 16));
        EXPECT_EQ(FloatAt(out, vertex, 28), 0.0f);
        EXPECT_EQ(FloatAt(out, vertex, 32), 0.0f);
    }
    // Without a known non-zero value, the comparisons above would also pass on output that is all
    // zeros.
    EXPECT_EQ(FloatAt(out, 1, 12), 0.25f);
}

TEST_F(ParticleMeshKernelsTest, ThePivotTradesYAndZAndAZeroAxisTurnsAboutTheDefault)
{
    ParticleSystem* system = MakeParticles(1);
    ParticleRenderer* renderer = system->GetRenderer();
    renderer->settings.pivot = Vector3f(0.5f, 0.25f, 1.0f);
    // Vertex 0 sits at the origin, so its output is the pivot offset alone. Vertex 1 lies on the x
    // axis and shows the rotation.
    Mesh* point = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, {0, 1, 2});
    Output out = Generate(*system, {point}, 0, false);
    // Size 2 on every axis: the offset is (0.5 x 2, -1 x 2, 0.25 x 2), scaled by the size again.
    EXPECT_FLOAT_EQ(FloatAt(out, 0, 0), 2.0f);
    EXPECT_FLOAT_EQ(FloatAt(out, 0, 4), -4.0f);
    EXPECT_FLOAT_EQ(FloatAt(out, 0, 8), 1.0f);
    // A quarter turn about the default axis (z) with a zero stored axis: x becomes y.
    renderer->settings.pivot = Vector3f(0.0f, 0.0f, 0.0f);
    for (uint32_t i = 0; i < 4; ++i)
        system->GetData().rotation[2].Floats()[i] = 1.57079632679f;
    out = Generate(*system, {point}, 0, false);
    // Vertex 1 at (1, 0, 0) grows to (2, 0, 0) and turns to (0, 2, 0). The tolerance covers the
    // rounded angle.
    EXPECT_NEAR(FloatAt(out, 1, 0), 0.0f, 1e-5f);
    EXPECT_NEAR(FloatAt(out, 1, 4), 2.0f, 1e-5f);
}

TEST_F(ParticleMeshKernelsTest, ARandomValueOfExactlyOneHalfPicksTheFirstOfTwoMeshes)
{
    uint32_t seed = 0;
    // Finds the lowest matching seed, the same one in every run. The subtraction is unsigned and
    // wraps when the offset is larger than the seed.
    while (ParticleRandom::Float01(seed - ParticleMesh::MeshChoiceSeedOffset) != 0.5f)
        ++seed;
    // 0.5 x 2 is exactly 1, so plain truncation would give mesh 1. The boundary value belongs to
    // the lower interval.
    EXPECT_EQ(ParticleMesh::ChooseMesh(seed, 2), 0u);
    // The planning and the kernel agree: a 3-vertex mesh first, a 4-vertex mesh second.
    ParticleSystem* system = MakeParticles(1);
    system->GetData().randomSeed.Words()[0] = seed;
    Mesh* triangle = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    const Output out = Generate(*system, {triangle, MakeQuadMesh()}, 0, false);
    // The size comes from the planned totals: three vertices mean the triangle was chosen, four
    // would mean the quad.
    EXPECT_EQ(out.vertices.size(), 3u * out.stride + 16u);
}

TEST_F(ParticleMeshKernelsTest, IndicesRestartTheirChunkAtSixtyFiveThousandFiveHundredThirtyFive)
{
    // Two particles of 32767 vertices reach 65534 and share a chunk. Three of 21845 reach exactly
    // 65535, so the third, particle 2, starts a new one. A restartAt of 0 means no restart.
    for (auto [vertexCount, particles, restartAt] :
         {std::tuple<uint32_t, uint32_t, uint32_t>{32767, 2, 0}, {21845, 3, 2}}) {
        ParticleSystem* system = MakeParticles(particles);
        // Four indices form one triangle and leave a slot over.
        Mesh* mesh = MakeMesh(std::vector<Vector3f>(vertexCount, Vector3f(0, 0, 0)), {0, 1, 2, 1});
        const Output out = Generate(*system, {mesh}, 0, false);
        // Each particle's indices follow, offset by the vertices before it in its chunk; the
        // trailing slot of a list of four gets the chunk base.
        EXPECT_EQ(out.indices[4], uint16_t(vertexCount));
        // The mesh's own fourth index is 1, so a 0 here shows that the slot holds the chunk base
        // and not a copied index.
        EXPECT_EQ(out.indices[3], 0u);
        EXPECT_EQ(out.indices[7], uint16_t(vertexCount));
        // Particle 2 starts at index 8. Without the restart its first index would be 2 x 21845 =
        // 43690.
        if (restartAt != 0)
            EXPECT_EQ(out.indices[4 * restartAt], 0u) << vertexCount;
        else
            EXPECT_EQ(out.indices[4], uint16_t(vertexCount));
    }
}

// Particles added after the planning find no room: the writes stop at the planned vertex and
// index totals (the output holds exactly those and a sentinel behind them).
TEST_F(ParticleMeshKernelsTest, AStoreGrownAfterThePlanningWritesOnlyThePlannedParticles)
{
    struct Case {
        uint32_t planned, grown;
        bool twoMeshes;
        uint32_t chunkVertices;  // 0: quads (and triangles with two meshes)
    };
    const Case cases[] = {{2, 6, false, 0}, {3, 11, true, 0}, {2, 5, false, 32767}, {1, 4, false, 21845}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.planned << " grown to " << c.grown << " vertices " << c.chunkVertices);
        ParticleSystem* system = MakeParticles(c.planned);
        std::vector<Mesh*> meshes;
        if (c.chunkVertices != 0)
            meshes.push_back(MakeMesh(std::vector<Vector3f>(c.chunkVertices, Vector3f(0, 0, 0)), {0, 1, 2}));
        else
            meshes.push_back(MakeQuadMesh());
        if (c.twoMeshes)
            meshes.push_back(MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
        const Output out = Generate(*system, meshes, 0, false, nullptr, c.grown);
        // If the store had not grown, the checks below would prove nothing.
        ASSERT_EQ(system->GetData().ParticleCount(), c.grown);
        ASSERT_GT(out.vertices.size(), 16u + out.stride);
        const size_t written = out.vertices.size() - 16;
        EXPECT_EQ(std::vector<uint8_t>(out.vertices.begin() + written, out.vertices.end()),
                  std::vector<uint8_t>(16, 0xAB));
        // The last planned vertex must have been written, so a kernel that stops too early fails
        // as well.
        EXPECT_NE(std::vector<uint8_t>(out.vertices.begin() + (written - out.stride), out.vertices.begin() + written),
                  std::vector<uint8_t>(out.stride, 0xAB));
        EXPECT_EQ(std::vector<uint16_t>(out.indices.end() - 4, out.indices.end()), std::vector<uint16_t>(4, 0xABAB));
    }
}

TEST_F(ParticleMeshKernelsTest, AMeshTooLargeToSpreadWritesTheVerticesASpreadOneWrites)
{
    // The same leading vertices through the spread writer (a mesh at the limit) and through the
    // general writer (one vertex more), with turned, sized, offset and scaled particles.
    const uint32_t spreadCount = ParticleMesh::SpreadVertexLimit;
    std::vector<Vector3f> positions, normals;
    std::vector<ColorRGBA32> colors;
    // One vertex more than the limit, so that both meshes are prefixes of the same data.
    for (uint32_t v = 0; v <= spreadCount; ++v) {
        positions.push_back(Vector3f(float(v % 7) * 0.37f - 1.0f, float(v % 11) * 0.21f, float(v % 5) * -0.43f));
        normals.push_back(Vector3f(float(v % 3) * 0.5f - 0.5f, float(v % 4) * 0.25f, 0.75f));
        colors.push_back(ColorRGBA32(uint8_t(v), uint8_t(3 * v), uint8_t(255 - v), uint8_t(7 * v)));
    }
    const Vector3f systemScale(2.0f, 3.0f, 0.5f);
    for (const bool meshColors : {false, true}) {
        std::vector<uint8_t> written[2];
        uint32_t stride = 0;
        for (const uint32_t vertexCount : {spreadCount, spreadCount + 1}) {
            ParticleSystem* system = MakeParticles(3);
            system->GetRenderer()->settings.pivot = Vector3f(0.25f, -0.5f, 0.125f);
            ParticleData& data = system->GetData();
            for (uint32_t i = 0; i < 4; ++i) {
                data.rotation[2].Floats()[i] = 0.7f * float(i) + 0.3f;
                // The axis differs per particle and is not of unit length.
                data.rotationAxis[0].Floats()[i] = float(i);
                data.rotationAxis[1].Floats()[i] = 1.0f;
                data.rotationAxis[2].Floats()[i] = -0.5f;
                data.size[0].Floats()[i] = 0.5f + float(i);
            }
            const std::vector<Vector3f> meshPositions(positions.begin(), positions.begin() + vertexCount);
            Mesh* mesh = MakeMesh(meshPositions, {0, 1, 2}, MeshTopology::Triangles, {true, false, meshColors, 1});
            // MakeMesh gives every vertex the same normal. These replace them with varying ones,
            // so mixed-up vertices show.
            ASSERT_TRUE(mesh->SetNormals(normals.data(), vertexCount));
            if (meshColors) {
                ASSERT_TRUE(mesh->SetColors32(colors.data(), vertexCount));
            }
            const Output out = Generate(*system, {mesh}, 0, false, &systemScale);
            stride = out.stride;
            written[vertexCount - spreadCount] = out.vertices;
        }
        ASSERT_EQ(stride, 36u);
        for (uint32_t particle = 0; particle < 3; ++particle) {
            // Particle starts differ between the outputs, since the general mesh has one vertex
            // more per particle.
            const uint8_t* spread = written[0].data() + size_t(particle) * spreadCount * stride;
            const uint8_t* general = written[1].data() + size_t(particle) * (spreadCount + 1) * stride;
            // The extra vertex is not compared. The comparison is bitwise, so a difference in the
            // last bit of a float fails too.
            for (uint32_t vertex = 0; vertex < spreadCount; ++vertex)
                ASSERT_EQ(std::memcmp(spread + size_t(vertex) * stride, general + size_t(vertex) * stride, stride), 0)
                    << meshColors << " particle " << particle << " vertex " << vertex;
        }
    }
}

}  // namespace
