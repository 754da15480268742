#pragma once
// CameraRenderLoop: what every pass of one camera render reads. The camera's render sequence
// makes it (Create) after culling and hands it to the dispatcher (render_pass_dispatcher.h),
// which fills it from the camera (SetupFromCamera) and splits the prepared render nodes into
// the opaque and the transparent list of draw items (BuildRenderPassLists) at render queue
// 2500.
//
// A counted block (LabelTempShared, 16-byte aligned): the camera's pass state holds the first
// reference from Create until ReleaseTargets at the end of the render, and every render job
// that outlives the dispatcher holds one of its own, so the loop lives until the last job
// ends. It holds one reference on the prepared render nodes. Written on the main thread
// before any job starts; read-only afterwards.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/ref_counted_object.h"
#include "math/matrix4x4.h"
#include "math/rect.h"
#include "math/vector3.h"
#include "render/pipeline/pass_selection.h"
#include "render/shadows/shadow_culling_context.h"

class Camera;
class CameraPassState;
class PreparedRenderNodes;
class RenderNodeQueue;
class Shader;

// Items with a queue up to this one are opaque, above it transparent.
inline constexpr int32_t LastOpaqueRenderQueue = 2500;
// The shadow-casting mode of nodes that only cast shadows: no pass but the casters draws them.
inline constexpr uint32_t ShadowsOnlyCastingMode = 3;

// One draw item: one material slot of one visible node. It holds a pointer, so spans of items
// are counted by sizeof, never by a fixed size.
struct RenderPassItem {
    // The replacement shader when one is active, else the material's shader.
    const Shader* shader = nullptr;
    // Orders and groups draws of one material: the material's instance id.
    int32_t materialKey = 0;
    int32_t nodeIndex = 0;
    int16_t renderQueue = 0;
    uint16_t submesh = 0;
    // -1 without replacement; the forward pass stores the sub-shader it chose here.
    int16_t subShader = -1;
    int16_t materialIndex = 0;
    // Larger is nearer.
    float sortKey = 0.0f;
    // Distance along the view direction.
    float viewDepth = 0.0f;
    // The node's batch group value in the high 16 bits, the submesh in the low 16.
    uint32_t sortOrder = 0;
};

class alignas(16) CameraRenderLoop : public RefCountedObject {
public:
    // A new loop (one reference, the pass state's) stored as the pass state's current loop; the
    // previous one, if any, is released. Takes one reference on the nodes (null allowed: then
    // the lists stay empty).
    static CameraRenderLoop* Create(Camera& camera, PreparedRenderNodes* nodes, CameraPassState& passState);

    // The camera's view, position and pixel rect, the sort-by-view-depth choice (transparency
    // sort mode 1 no, 2 yes, else the orthographic flag) and the two flags; the pass state's
    // target slots are emptied.
    void SetupFromCamera(bool skipNodeCallbacks, bool replacementActive);

    Camera* camera = nullptr;
    // A copy of the camera's shadow-culling context taken at dispatch (start values without one).
    ShadowCullingContext shadowCulling;
    Matrix4x4f worldToCamera;
    Rectf pixelRect;
    Vector3f cameraPosition;
    uint8_t sortByViewDepth = 0;
    // When set the draw jobs run no custom callback of a node.
    uint8_t skipNodeCallbacks = 0;
    uint8_t replacementActive = 0;
    PreparedRenderNodes* preparedNodes = nullptr;
    // The visible nodes, and the queue handed to camera-event command buffers; both in the
    // prepared nodes, null without them.
    RenderNodeQueue* nodeQueue = nullptr;
    RenderNodeQueue* eventNodeQueue = nullptr;
    DynamicArray<RenderPassItem> opaqueItems{LabelTempShared};
    DynamicArray<RenderPassItem> transparentItems{LabelTempShared};
    // The grab passes already served in this camera render: a grab pass copies the screen only
    // the first time (true when the pass is new).
    bool InsertGrabPass(const void* pass);
    DynamicArray<const void*> grabPasses{LabelTempShared};
    // The replacement with no shader and no tag, for leftovers drawn into the depth texture.
    ReplacementShader leftoverReplacement;
    CameraPassState* passState = nullptr;

    // Through CreateRefCounted, which Create calls.
    explicit CameraRenderLoop(MemoryLabel label) : RefCountedObject(label) {}

protected:
    ~CameraRenderLoop() override;
};

// The render queue of a material's shader (its runtime's active queue; the default queue without
// one) and of one of its sub-shaders.
int32_t ShaderRenderQueue(const Shader& shader);
int32_t SubShaderRenderQueue(const Shader& shader, int32_t subShader);

// Appends to the two lists one item per material slot of every visible node of the loop's queue,
// in node order: nodes that only cast shadows give none; with a replacement shader a slot whose
// material has no matching sub-shader gives none.
void BuildRenderPassLists(DynamicArray<RenderPassItem>& opaque, DynamicArray<RenderPassItem>& transparent,
                          const CameraRenderLoop& loop, const ReplacementShader& replacement);
