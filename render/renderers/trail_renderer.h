#pragma once
// TrailRenderer (persistent id 96, base Renderer, renderer kind 5): draws a ribbon behind a
// moving entity. Every frame (through the pending-update list) it drops the recorded points
// older than its lifetime and, when the entity moved far enough, records its position with
// the current time; the remaining points, oldest first, plus the current position, become a
// camera-facing strip through the line geometry of LineParameters (width curve, colour
// gradient, corners and caps) that it shares with the polyline renderer. With autodestruct it
// destroys its entity once a trail of two or more points has vanished, while the game runs.
//
// The points are a ring in a shared counted block (TrailPointHistory), copied before a write
// while a build job holds it; the parameters are a shared copy-on-write LineParameters.
//
// Per camera, RenderVisible (GlobalCallbacks list 41) builds every visible trail in a geometry
// job unless the chunk it built for the same camera and matrices is still alive; its render
// node draws that chunk as one triangle strip, under the identity world matrix (the ribbon is
// built in world space).
//
// Stored form after the Renderer fields, class version 2: `time` (f32), `parameters` (a
// LineParameters node), `minVertexDistance` (f32), `autodestruct` (a boolean byte), alignment.
// By name, data of version 1 also holds `startWidth`, `endWidth` (f32) and `color0` to
// `color4` (ColorRGBA32), which become the width curve and the colour gradient. Main thread,
// except the build jobs.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "math/minmax_aabb.h"
#include "math/color.h"
#include "math/curves/line_parameters.h"
#include "math/curves/line_shared_block.h"
#include "math/matrix4x4.h"
#include "math/vector3.h"
#include "render/renderers/renderer.h"

class Camera;

struct TrailPoint {
    Vector3f position;
    float time = 0.0f;
};

// The ring of recorded points, shared with the build jobs.
class TrailPointHistory : public SharedLineBlock {
public:
    explicit TrailPointHistory(MemoryLabel label) : SharedLineBlock(label), points(label) {}
    TrailPointHistory(const TrailPointHistory& other);

    DynamicArray<TrailPoint> points;
};

class TrailRenderer : public Renderer {
public:
    static constexpr int32_t PersistentId = 96;
    static constexpr uint32_t RendererKind = 5;
    static constexpr int32_t ClassVersion = 2;
    // Data of this version or before stores two widths and five colours.
    static constexpr int32_t LastSingleWidthVersion = 1;
    static constexpr int32_t OldColorCount = 5;
    // The binding kind of the width multiplier (the line renderers' width binding).
    static constexpr int32_t WidthBindingKind = 29;
    // The option bits a trail clears after the base set its defaults: both probe modes.
    static constexpr uint32_t ClearedOptionBits = RendererFlags::ProbeModeMask;
    static constexpr uint32_t RenderNodeFlags = 0x50001;
    // A node is built only for point counts in [1, MaxPointCount].
    static constexpr uint32_t MaxPointCount = 0x7FFFFFFE;
    // Reset values, the old form's key spacing and channel scale, the destruction delay.
    static constexpr float DefaultLifetime = 5.0f;
    static constexpr float DefaultMinVertexDistance = 0.1f;
    static constexpr float UnitWidth = 1.0f;
    static constexpr float OldKeySpacing = 0.25f;
    static constexpr float OldChannelScale = 255.0f;
    static constexpr float DestroyDelay = 0.0f;
    // Points copied on the stack when the ring grows; more go through the heap.
    static constexpr uint32_t StackPointLimit = 64;
    static constexpr int32_t StackRendererLimit = 500;
    static constexpr const char* TimeFieldName = "time";
    static constexpr const char* ParametersFieldName = "parameters";
    static constexpr const char* MinVertexDistanceFieldName = "minVertexDistance";
    static constexpr const char* AutodestructFieldName = "autodestruct";
    static constexpr const char* StartWidthFieldName = "startWidth";
    static constexpr const char* EndWidthFieldName = "endWidth";
    static constexpr const char* OldColorFieldNames[OldColorCount] = {"color0", "color1", "color2", "color3", "color4"};

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    TrailRenderer(MemoryLabel label, CreateMode mode);
    ~TrailRenderer() override;

    // 2 (n + (n - 1) c) + 2, plus 4 e + 8 when e > 0; a negative c counts as 0.
    static uint64_t EstimateVertexCount(int64_t pointCount, int32_t corners, int32_t caps);

    // ---- Component behaviour ---------------------------------------------------------------
    // The default lifetime and distance, default parameters, moved, no points.
    void Reset() override;
    // No points, empty bounds.
    void Clear();
    // The frame's update: the scene entry, then Advance to the time manager's current time.
    void UpdateRenderer() override;
    // Expiry of the points older than the lifetime at now, a new point (the renderer's world
    // position at now) when it moved farther than the minimum distance, the bounds, the trail
    // state and autodestruct; then linked again for the next frame.
    void Advance(float now);
    void OnTransformChanged();
    void OnLoaded(LoadMode mode) override;
    void UpdateBounds() override;
    bool DrawsInWorldSpace() const override { return true; }
    // -1 for a point count outside [1, MaxPointCount]; else the node of the last build.
    int32_t PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context) override;

    // ---- Rendering --------------------------------------------------------------------------
    static void RenderVisible(RendererNode* const* nodes, int32_t count, Camera* camera,
                              const Matrix4x4f* worldToCamera);

    // ---- State --------------------------------------------------------------------------------
    uint32_t GetPointCount() const { return pointCount; }
    // Point i of the ring from the oldest.
    const TrailPoint& GetPoint(uint32_t fromOldest) const;
    uint32_t GetCapacity() const { return history->points.Size(); }
    bool HadTrail() const { return hadTrail != 0; }
    float GetTime() const { return time; }
    void SetTime(float value) { time = value; }
    float GetMinVertexDistance() const { return minVertexDistance; }
    void SetMinVertexDistance(float value) { minVertexDistance = value; }
    bool GetAutodestruct() const { return autodestruct != 0; }
    void SetAutodestruct(bool value) { autodestruct = value ? 1 : 0; }
    const LineParameters& GetParameters() const { return *parameters; }
    LineParameters& EditParameters();
    const MinMaxAABB& GetPointBounds() const { return bounds; }
    // Where the width binding finds a trail's parameter reference.
    static LineParameters** ParameterSlot(NativeObject* target);

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Renderer::Fields(visitor);
        visitor.Version(ClassVersion);
        visitor.Float(TimeFieldName, time);
        visitor.Record(ParametersFieldName, *parameters);
        visitor.Float(MinVertexDistanceFieldName, minVertexDistance);
        visitor.Bool(AutodestructFieldName, autodestruct);
        visitor.Align();
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionAtMost(LastSingleWidthVersion))
            return;
        float widths[2] = {UnitWidth, UnitWidth};
        ColorRGBA32 colors[OldColorCount];
        for (ColorRGBA32& color : colors)
            color = ColorRGBA32(255, 255, 255, 255);
        visitor.Float(StartWidthFieldName, widths[0]);
        visitor.Float(EndWidthFieldName, widths[1]);
        for (int32_t index = 0; index < OldColorCount; ++index)
            visitor.Record(OldColorFieldNames[index], colors[index]);
        UpgradeOldForm(widths[0], widths[1], colors);
    }
    void BeforeRead()
    {
        Renderer::BeforeRead();
        parameters = LineParameters::Unshare(parameters);
    }
    void AfterFieldsRead()
    {
        Renderer::AfterFieldsRead();
        if (autodestruct == 0)
            hadTrail = 0;
    }

    // The last build for a camera: the chunk, where its vertices start, how many, and the
    // camera and matrices it was built for.
    ChunkHandle geometryChunk{0, 0, -1, 0};
    uint32_t firstVertex = 0;
    uint32_t builtVertexCount = 0;
    Matrix4x4f builtViewMatrix;
    Matrix4x4f builtClipMatrix;
    int32_t builtCameraId = 0;

private:
    friend struct TrailBuild;
    static void InitializeClass();
    static void CleanupClass();
    void UpgradeOldForm(float startWidth, float endWidth, const ColorRGBA32 (&colors)[OldColorCount]);
    // Room for one more point: the ring grown, oldest first from slot 0, when full.
    bool MakeRoom();

    uint8_t moved = 0;
    uint8_t hadTrail = 0;
    TrailPointHistory* history = nullptr;
    uint32_t newestIndex = 0;
    uint32_t oldestIndex = 0;
    uint32_t pointCount = 0;
    MinMaxAABB bounds;
    LineParameters* parameters = nullptr;
    float time = 0.0f;
    float minVertexDistance = 0.0f;
    uint8_t autodestruct = 0;
};
