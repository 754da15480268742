#pragma once
// CanvasDrawNode: one draw call of a camera or world-space canvas, queued for one frame as a
// transient renderer in a one-frame renderer list (a camera's own, or the renderer scene's that
// every camera culls), so that cameras cull, sort and draw it like a renderer component. It
// draws ranges of the canvas's two dynamic buffers, each range with its own property sheet, over
// the one material the canvas gives it.
//
// Ownership: the node holds one count on each buffer's holder and on each entry's sheet, so a
// canvas that replaces or releases its draw data meanwhile leaves the node drawing what it was
// given; the list deletes the node, which releases them, and the class's operator delete gives
// the element back to its BlockPool (Label72), made at the render library's start (CreatePool)
// and destroyed at its stop (DestroyPool). Frame nodes built from it hold counts of their own
// until the queue cleans them up. Main thread; the draws run on the device's thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/graphics_device_types.h"
#include "math/aabb.h"
#include "math/matrix4x4.h"
#include "render/renderers/renderer.h"

class Camera;
class PropertySheet;
class RefCountedObject;
class VertexFormat;
struct RenderNode;
struct ShaderPassBoundState;

// A device buffer with the counted holder that keeps it alive (its last release deletes it).
struct CanvasDrawBuffer {
    RefCountedObject* holder = nullptr;
    GraphicsBuffer* buffer = nullptr;
};

// One range drawn with the node's buffers, and the sheet it is drawn with (one count held).
struct CanvasDrawEntry {
    DeviceDrawRange range;
    PropertySheet* sheet = nullptr;
};

// What a canvas draw call gives the node. The canvas itself is not kept: the counted buffers
// and sheets are all the node reads.
struct CanvasDrawNodeSetup {
    CanvasDrawBuffer vertexBuffer;
    CanvasDrawBuffer indexBuffer;
    VertexFormat* vertexLayout = nullptr;  // owned by the vertex format cache
    uint32_t vertexStride = 0;
    Matrix4x4f localToWorld;
    // The canvas's draw order among nodes of equal sort keys.
    uint16_t drawOrder = 0;
    AABB localBounds;
    int32_t material = 0;  // instance id
    int32_t layer = 0;     // outside 0 to 31: 0
    uint32_t shadowCastingMode = 0;
    bool receiveShadows = false;
    Camera* camera = nullptr;  // null: every camera
};

class CanvasDrawNode final : public Renderer {
public:
    static constexpr uint32_t RendererKind = RendererFlags::FirstStandaloneKind;
    static constexpr int32_t LayerCount = 32;
    static inline TypeRecord typeRecord{&Renderer::typeRecord, nullptr, "CanvasDrawNode", ""};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    static void CreatePool();
    // Every node taken from the pool must be gone first.
    static void DestroyPool();
    static void operator delete(void* element);

    // Releases every entry's sheet and both buffer holders.
    ~CanvasDrawNode() override;

    // The sheet must not be null; one count is taken on it. False when the entry array cannot
    // grow (nothing is then held).
    bool AppendDrawEntry(const DeviceDrawRange& range, PropertySheet* sheet);
    const DynamicArray<CanvasDrawEntry>& GetDrawEntries() const { return entries; }
    const CanvasDrawBuffer& GetVertexBuffer() const { return vertexBuffer; }
    const CanvasDrawBuffer& GetIndexBuffer() const { return indexBuffer; }
    uint32_t GetVertexStride() const { return vertexStride; }
    uint16_t GetDrawOrder() const { return drawOrder; }
    // The layer the node is culled and drawn on (the renderer's own GetLayer reads an entity).
    int32_t GetNodeLayer() const { return layer; }
    // The node data's sort key, which the canvas writes after creation.
    void SetSortKey(uint32_t key) { GetNode().sortKey = key; }

    // No node (-1) without entries or buffers. Else the standard node drawing every entry with
    // Draw, holding its own counts (dropped by ReleaseNode).
    int32_t PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context) override;
    // For each entry: its sheet applied, then one indexed draw of its range with the buffers and
    // the layout the pass's channels ask for.
    static void Draw(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass, uint32_t submesh);
    static void ReleaseNode(RenderNode& node);

private:
    friend CanvasDrawNode* CreateCanvasDrawNode(const CanvasDrawNodeSetup& setup);
    explicit CanvasDrawNode(const CanvasDrawNodeSetup& setup);

    CanvasDrawBuffer vertexBuffer;
    CanvasDrawBuffer indexBuffer;
    VertexFormat* vertexLayout = nullptr;
    uint32_t vertexStride = 0;
    uint16_t drawOrder = 0;
    int32_t layer = 0;
    DynamicArray<CanvasDrawEntry> entries{Label68};
};

// A node from the pool, set up and queued on the camera's one-frame list or, without a camera,
// the renderer scene's. Null, with nothing held, without the pool, the list or memory.
CanvasDrawNode* CreateCanvasDrawNode(const CanvasDrawNodeSetup& setup);
