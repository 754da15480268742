#pragma once
// PolylineRenderer (persistent id 120, base Renderer): draws a list of points as a
// camera-facing or planar ribbon. It holds two shared copy-on-write blocks, the points
// (LinePositions) and the look (LineParameters); every write unshares the block first, so
// a build job in flight keeps reading the copy it referenced.
//
// Per camera, RenderVisible (GlobalCallbacks list 42) reserves the frame's vertices in the
// device's dynamic buffer and builds every line in a job; a renderer drawn again by the
// same camera with the same matrices in the same frame keeps its chunk. Its render node
// then draws that chunk as one triangle strip.
//
// Script errors (a negative count, an index outside the points, a short destination) are
// reported with mode 1 and the renderer's instance id; nothing throws.
//
// Stored form after the Renderer fields (PolylineRenderer::Fields): `positions` (a packed
// array of Vector3f: u32 count, then x, y, z per point, read as one block), `parameters` (a
// LineParameters node), `useWorldSpace` (one byte, then alignment). Every read unshares both
// blocks first (BeforeRead). A stored point count that cannot fit is reported and fails the
// read with the points unchanged. By name, a file that stores the world-space flag under its
// older name `worldSpace` is read from that name: the class registers it as a former name
// (TransferRename) when it is initialised. Main thread, except the build jobs.

#include <cstdint>

#include "math/curves/line_parameters.h"
#include "math/curves/line_positions.h"
#include "math/matrix4x4.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "render/renderers/renderer.h"

class Camera;

class PolylineRenderer : public Renderer {
public:
    static constexpr int32_t PersistentId = 120;
    static constexpr int32_t RendererKind = 6;
    // The option bits a polyline renderer clears after the base set its defaults.
    static constexpr uint32_t ClearedOptionBits = (1u << 10) | (1u << 11) | (0xFu << 14);
    // The flags word of its render nodes.
    static constexpr uint32_t RenderNodeFlags = 0x60001;
    // Fewer renderers than this are gathered on the stack by RenderVisible.
    static constexpr int32_t StackRendererLimit = 500;
    static constexpr int32_t WidthBindingKind = 29;
    static constexpr const char* PositionsFieldName = "positions";
    static constexpr const char* ParametersFieldName = "parameters";
    static constexpr const char* UseWorldSpaceFieldName = "useWorldSpace";
    // The name files of the older form store the world-space flag under (a former name).
    static constexpr const char* OlderUseWorldSpaceFieldName = "worldSpace";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    // Class Initialise: the older name of the world-space field as a former name of the
    // by-name reader (TransferRename's global registry, which shut-down destroys), the render
    // callback in list 42, the width binding when the animation registry exists. Cleanup
    // undoes the last two.
    static void InitializeClass();
    static void CleanupClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    PolylineRenderer(MemoryLabel label, CreateMode mode);
    // Drops both block references, then the base.
    ~PolylineRenderer() override;

    // ---- Component behaviour ---------------------------------------------------------------
    // World space, the two default points, default parameters, drawable.
    void Reset() override;
    // The consistency check: the parameters unshared, then validated.
    void Validate();
    void OnLoaded(LoadMode mode) override;
    void OnTransformChanged();
    void UpdateBounds() override;
    bool DrawsInWorldSpace() const override { return useWorldSpace != 0; }
    int32_t PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context) override;

    // ---- Points (script operations) ---------------------------------------------------------
    int32_t GetPositionCount() const { return static_cast<int32_t>(positions->points.Size()); }
    // Added points are zero.
    void SetPositionCount(int32_t count);
    void SetPosition(int32_t index, const Vector3f& point);
    // min(length, count) points; the count stays.
    void SetPositions(const Vector3f* points, int32_t length);
    Vector3f GetPosition(int32_t index) const;
    // Copies min(length, count) points and answers how many.
    int32_t GetPositions(Vector3f* out, int32_t length) const;
    bool GetUseWorldSpace() const { return useWorldSpace != 0; }
    void SetUseWorldSpace(bool flag);

    // ---- Parameters -------------------------------------------------------------------------
    const LineParameters& GetParameters() const { return *parameters; }
    // The parameter block, unshared for writing.
    LineParameters& EditParameters();
    void SetWidthMultiplier(float value) { EditParameters().widthMultiplier = value; }

    // ---- Rendering --------------------------------------------------------------------------
    // The render event of list 42: the visible polyline nodes of one camera.
    static void RenderVisible(RendererNode* const* nodes, int32_t count, Camera* camera,
                              const Matrix4x4f* worldToCamera);

    // ---- Stored form -------------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Renderer::Fields(visitor);
        visitor.PackedArray(PositionsFieldName, positions->points, "the points of a polyline");
        visitor.Record(ParametersFieldName, *parameters);
        visitor.Bool(UseWorldSpaceFieldName, useWorldSpace);
        visitor.Align();
    }
    // A read writes both blocks: a build job in flight keeps the copy it referenced.
    void BeforeRead()
    {
        Renderer::BeforeRead();
        positions = LinePositions::Unshare(positions);
        parameters = LineParameters::Unshare(parameters);
    }

    uint8_t useWorldSpace = 1;
    LineParameters* parameters = nullptr;
    LinePositions* positions = nullptr;
    ChunkHandle geometryChunk{0, 0, -1, 0};
    uint32_t firstVertex = 0;  // byte offset of the vertices in the batch that built them
    Matrix4x4f builtViewMatrix;
    Matrix4x4f builtClipMatrix;
    int32_t builtCameraId = 0;
    // The vertex count of the last build, which the render node draws.
    uint32_t builtVertexCount = 0;

private:
    // Unshares the points for a write and joins the bounds updates.
    DynamicArray<Vector3f>& EditPoints();
    // After a write of the points.
    void PointsChanged();
};
