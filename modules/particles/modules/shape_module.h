#pragma once
// ParticleShape: where a new particle starts and in which direction it first moves. The
// component holds it as a member (not allocated apart like the other modules); its
// constructor builds it and the component's reset applies its defaults again.
//
// Seventeen shape types: balls, spheres and hemispheres, four cone forms, the box volume,
// surface and edges, disc sectors and their rims, a line, and the surface of a mesh, of a
// mesh renderer's mesh or of a skinned renderer's mesh. Emit places and aims four particles
// at a time on SSE lanes from the module's own four-lane stream.
//
// Stored form, version 3, after the module base: type (i32), radius, angle, length,
// boxX, boxY, boxZ, arc (f32), meshMode (i32), mesh, meshRenderer, skinnedMeshRenderer
// (references), submeshIndex (i32), normalOffset, meshScale (f32), useSingleSubmesh,
// useMeshColors, alignToDirection (bool), alignment, randomizeDirection, spherizeDirection
// (f32). The bools are stored in that order, not in their order here. By name, a node of
// version 2 or older carries the bool randomDirection, read as randomizeDirection 0 or 1.
// Invariants after every read (Validate): type in 0..16, meshMode in 0..2, angle, arc and the
// two blends in their ranges, radius above MinimumRadiusThreshold, length and box sizes not
// negative, and with a resolved mesh submeshIndex one of its submeshes. Values that scripts
// write are stored unchecked; every use that indexes with them checks them first.
//
// Mesh types keep a cache built on the main thread (shape_mesh_cache.cpp): the resolved mesh,
// its bounds, its used triangles sorted by area and a colour per used submesh. The module is
// in the mesh's user list while a mesh is resolved; the component's messages rebuild the
// cache on an edit and forget the mesh when it is destroyed. One emission pass holds one
// reference on the mesh's shared data (and for skinned meshes a skinning snapshot) from
// PrepareEmission to EndEmission.
//
// Threads: settings, cache, PrepareEmission, EndEmission and the message handlers on the
// main thread; Emit in the system's update job (or the caller's thread for timed simulation
// and script emission), reading the cache and the held data and advancing only `random`.

#include <cstdint>

#include "core/base/random_state.h"
#include "core/containers/dynamic_array.h"
#include "graphics/mesh/mesh.h"
#include "math/aabb.h"
#include "math/minmax_aabb.h"
#include "math/vector3.h"
#include "modules/particles/modules/emission_triangle.h"
#include "modules/particles/modules/particle_module.h"
#include "objects/object_ref.h"

class ParticleData;
class ParticlePropertyAccessor;
class ParticleSystem;
class SharedMeshData;
class Transform;
struct Matrix4x4f;
struct SkinJob;

enum class ParticleShapeType : int32_t {
    SphereVolume = 0,
    SphereSurface = 1,
    HemisphereVolume = 2,
    HemisphereSurface = 3,
    ConeBase = 4,
    BoxVolume = 5,
    MeshSurface = 6,
    ConeBaseRim = 7,
    ConeVolume = 8,
    ConeVolumeRim = 9,
    Disc = 10,
    DiscRim = 11,
    LineSegment = 12,
    MeshRendererSurface = 13,
    SkinnedMeshSurface = 14,
    BoxSurface = 15,
    BoxEdges = 16,
};

enum class MeshEmissionMode : int32_t { Vertex = 0, Edge = 1, Triangle = 2 };

// The emitter's frame for one Emit call: the rotation that takes shape space to simulation
// space (three columns) and the per-axis scale applied to the offsets before it.
struct ShapeEmitterFrame {
    float columns[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    float scale[3] = {1.0f, 1.0f, 1.0f};
};

struct ParticleShape : ParticleModule {
    static constexpr const char* TypeName = "ParticleShape";
    static constexpr int32_t Version = 3;
    // The last stored version with the bool randomDirection, and that field's name.
    static constexpr int32_t LastBoolDirectionVersion = 2;
    static constexpr const char* LegacyRandomDirectionName = "randomDirection";
    // Module base, 2 ints, 7 floats, 3 references of 12 bytes, int, 2 floats, 3 bools and
    // alignment, 2 floats.
    static constexpr uint32_t MinimumStreamSize = ParticleModule::MinimumStreamSize + 4 + 7 * 4 + 4 + 3 * 12 + 4 +
                                                  2 * 4 + 4 + 2 * 4;

    static constexpr int32_t LastType = int32_t(ParticleShapeType::BoxEdges);
    static constexpr int32_t LastMeshMode = int32_t(MeshEmissionMode::Triangle);
    static constexpr int32_t DefaultType = int32_t(ParticleShapeType::ConeBase);

    // ---- Constants of the settings ------------------------------------------------------------
    static constexpr float DefaultConeAngle = 25.0f;
    static constexpr float DefaultLength = 5.0f;
    static constexpr float MaxConeAngle = 90.0f;
    // The full disc arc in degrees: the default arc and its upper bound.
    static constexpr float FullArc = 360.0f;
    // A radius not above the threshold becomes MinimumRadius.
    static constexpr float MinimumRadiusThreshold = 1.0e-4f;
    static constexpr float MinimumRadius = 1.0e-4f;
    static constexpr float DegreesToRadians = 3.14159265358979f / 180.0f;

    // ---- Constants of the emission bounds -----------------------------------------------------
    // Half thickness of the flat shapes (discs, the line) and the floor of the cone volumes.
    static constexpr float FlatExtent = 1.0e-3f;
    static constexpr float ConeFloor = 0.0f;
    // Directions reach at most one unit along each axis; hemispheres not below z 0.
    static constexpr float FullDirection = 1.0f;
    static constexpr float HemisphereDirectionMin = -1.0f;

    // ---- Constants of emission -----------------------------------------------------------------
    // A direction or axis this short (squared) has none.
    static constexpr float SmallLength = 1.0e-12f;
    // The inner bound of the unit balls and discs, as a fraction of the outer.
    static constexpr float InnerRadius = 0.0f;
    // A mesh without normals aims its particles along this.
    static constexpr float DefaultNormal[3] = {0.0f, 0.0f, 1.0f};
    static constexpr uint32_t White = 0xFFFFFFFFu;

    ParticleShape();
    ~ParticleShape();
    // Copies carry the settings only: the cache, the user node and the held data stay with
    // the module they belong to (the component's transfer keeps and restores settings).
    ParticleShape(const ParticleShape& other);
    ParticleShape& operator=(const ParticleShape& other);

    // ---- Settings ------------------------------------------------------------------------------
    int32_t type = DefaultType;
    float radius = 1.0f;
    float angle = DefaultConeAngle;
    float length = DefaultLength;
    Vector3f boxSize{1.0f, 1.0f, 1.0f};
    float arc = FullArc;
    int32_t meshMode = int32_t(MeshEmissionMode::Vertex);
    ObjectRef mesh;
    ObjectRef meshRenderer;
    ObjectRef skinnedMeshRenderer;
    int32_t submeshIndex = 0;
    float normalOffset = 0.0f;
    float meshScale = 1.0f;
    float randomizeDirection = 0.0f;
    float spherizeDirection = 0.0f;
    uint8_t alignToDirection = 0;
    uint8_t useSingleSubmesh = 0;
    uint8_t useMeshColors = 1;

    // ---- Mesh cache (main thread; read by Emit) ---------------------------------------------
    float totalArea = 0.0f;
    Mesh* resolvedMesh = nullptr;
    AABB meshBounds;
    SharedMeshData* sharedData = nullptr;
    // The skinned renderer's sampling snapshot (SkinnedMeshSurface only).
    SkinJob* skinning = nullptr;
    DynamicArray<EmissionTriangle> triangles{Label18};
    DynamicArray<uint32_t> submeshColors{Label18};
    // The running sums of the sorted areas (each addition in double, stored as float), which
    // the area pick searches, and the vertex count the cached indices were checked against.
    DynamicArray<float> areaSums{Label18};
    uint32_t cachedVertexCount = 0;
    // The link in the mesh's user list; its owner is the component the mesh notifies.
    MeshUserNode meshUser;
    uint8_t swapRedBlue = 0;

    RandomState4 random{};

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        visitor.Int32("type", type);
        visitor.Float("radius", radius);
        visitor.Float("angle", angle);
        visitor.Float("length", length);
        visitor.Float("boxX", boxSize.x);
        visitor.Float("boxY", boxSize.y);
        visitor.Float("boxZ", boxSize.z);
        visitor.Float("arc", arc);
        visitor.Int32("meshMode", meshMode);
        visitor.Ref("mesh", "ObjectRef<Mesh>", mesh);
        visitor.Ref("meshRenderer", "ObjectRef<MeshRenderer>", meshRenderer);
        visitor.Ref("skinnedMeshRenderer", "ObjectRef<SkinnedMeshRenderer>", skinnedMeshRenderer);
        visitor.Int32("submeshIndex", submeshIndex);
        visitor.Float("normalOffset", normalOffset);
        visitor.Float("meshScale", meshScale);
        visitor.Bool("useSingleSubmesh", useSingleSubmesh);
        visitor.Bool("useMeshColors", useMeshColors);
        visitor.Bool("alignToDirection", alignToDirection);
        visitor.Align();
        visitor.Float("randomizeDirection", randomizeDirection);
        visitor.Float("spherizeDirection", spherizeDirection);
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionAtMost(LastBoolDirectionVersion))
            return;
        uint8_t randomDirection = 0;
        if (visitor.Bool(LegacyRandomDirectionName, randomDirection))
            randomizeDirection = randomDirection != 0 ? 1.0f : 0.0f;
    }
    void AfterRead() { Validate(); }

    // ---- Lifecycle -----------------------------------------------------------------------------
    // The defaults: the references, the cache, the user node and its owner stay; the held
    // data pointers are cleared without releasing (they are only held inside a pass).
    void ResetToDefaults();
    void Validate();
    // `random` from the system's seed, its lanes spread (RandomState4::Seed of one seed), so
    // that the four particles of a group never draw the same values.
    void Reseed(uint32_t seed);

    static bool IsMeshType(int32_t shapeType);
    // The frame of a column-major 4 x 4 emission matrix: its columns normalised as the
    // rotation, their lengths times the shape scale as the scale.
    static ShapeEmitterFrame FrameOf(const float* columnMajor, const Vector3f& shapeScale);
    bool UsesMesh() const { return IsMeshType(type); }

    // The local box the new particles can reach: the shape's box times the emitter scale,
    // grown by the direction box times the far reach and the near reach.
    void ComputeEmissionBounds(MinMaxAABB& out, const Vector3f& emitterScale, float nearReach, float farReach) const;

    // ---- Mesh cache (shape_mesh_cache.cpp), main thread -----------------------------------------
    // The most triangles a cache holds; a mesh with more is unusable.
    static constexpr uint64_t MaxCachedTriangles = 1u << 24;
    // When the component has loaded: joins the mesh (if any) with `owner` as the object the
    // mesh notifies, builds the cache and reseeds from the seed.
    void Attach(NativeObject& owner, uint32_t seed);
    // Finds the mesh and its bounds, joins its user list, clamps submeshIndex and rebuilds the
    // cache.
    void ResolveMesh();
    // The triangles, their total area and the size of the submesh colours (all white with
    // useMeshColors off). Also the mesh-changed handler. A submesh without index data, with a
    // topology other than lists and strips or with an index past the vertex count, and a mesh
    // without float positions of three components, make the mesh unusable: the cache empties
    // and resolvedMesh becomes null.
    void RebuildTriangleCache();
    // The submesh colours from the renderer's materials (white without one).
    void FillSubmeshColors();
    // The mesh-deleted handler: the next PrepareEmission resolves again.
    void ForgetMesh();
    // Before an emission pass: the renderer's mesh checked, the mesh resolved when needed, one
    // reference on its shared data and, for a skinned renderer, a snapshot in skinSpace.
    void PrepareEmission(const Matrix4x4f& skinSpace);
    // After the pass: both released.
    void EndEmission();
    // Leaves the mesh's user list; the component's teardown calls it.
    void UnlinkFromMesh();
    // Whether the emitter follows the referenced renderer rather than its own entity: types
    // 13 and 14 of an enabled module.
    bool FollowsRenderer() const;
    // The transform such an emitter follows: the mesh renderer's render transform, or the
    // skinned renderer's root bone (its render transform without one); null without the
    // renderer.
    Transform* RendererTransform() const;
    // Whether Emit may sample the mesh: resolved, held and with triangles.
    bool MeshReady() const { return resolvedMesh != nullptr && sharedData != nullptr && triangles.Size() > 0; }

    // ---- Emission (shape_emission.cpp) ----------------------------------------------------------
    // Places the slots from `first` below `end` (at most the store's count) four at a time,
    // the last group reaching into the padding lanes: offsets added to the positions,
    // velocities turned into the start directions at their stored speed. A type or mesh mode
    // outside its range places nothing.
    void Emit(ParticleData& data, const ShapeEmitterFrame& frame, uint32_t first, uint32_t end, bool writeAxes);
    // The finishing step of four slots, offsets and directions as x, y, z rows of four lanes.
    void PlaceGroup(const ShapeEmitterFrame& frame, ParticleData& data, uint32_t slot, const float (&offsets)[3][4],
                    const float (&directions)[3][4], float randomizeAmount, bool writeAxes);
    // PlaceGroup, then the four start colours multiplied by the sampled RGBA8 colours.
    void PlaceGroupWithColor(const ShapeEmitterFrame& frame, ParticleData& data, uint32_t slot,
                             const float (&offsets)[3][4], const float (&directions)[3][4],
                             const uint32_t (&colors)[4], float randomizeAmount, bool writeAxes);
    // One byte of the colour multiply: c s / 255 to the nearest integer.
    static uint32_t MultiplyColorByte(uint32_t c, uint32_t s);

    // ---- Mesh sampling (shape_mesh_sampling.cpp) ------------------------------------------------
    // The mesh types' Emit, while MeshReady: vertices, edges or triangles by meshMode.
    void SampleMesh(ParticleData& data, const ShapeEmitterFrame& frame, uint32_t first, uint32_t end, bool writeAxes);
    // Per byte the sum of each corner's byte times its weight byte (the weight times 255,
    // truncated) over 255, saturated at 255.
    static uint32_t BlendCornerColors(const uint32_t (&colors)[3], const float (&weights)[3]);

    // ---- Animated property ----------------------------------------------------------------------
    // 0 submeshIndex (a float; writes truncate toward zero after clamping to the 32-bit range,
    // NaN as 0). Other indices read 0 and ignore writes.
    static constexpr int32_t PropertyCount = 1;
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);
    static ParticlePropertyAccessor& PropertyAccessor();

private:
    void CopySettings(const ParticleShape& other);
    // The used submeshes [first, end) of the resolved mesh: all, or the one of submeshIndex
    // clamped at use. False when there are none.
    bool UsedSubmeshes(uint32_t& first, uint32_t& end) const;
    void ClearCache();
    // The triangles of four lanes' draws by area: the first whose running sum reaches
    // (1 - r) totalArea, the last one when none does.
    void PickByArea(const float (&draws)[4], uint32_t (&out)[4]) const;
};
