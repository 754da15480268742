/*
 * Keeps a trail as a ring of timestamped world positions and turns it into a render node. A
 * transform message just raises a flag; the frame's update then expires old points from the tail,
 * may append one at the head and asks to be updated again. The ring lies in a shared block while
 * its indices and count live in the renderer, so expiry moves indices without touching the block,
 * whereas storing a point or clearing unshares it first. The node refers to the chunk, first
 * vertex and vertex count kept from the last geometry build.
 */
#include "render/renderers/trail_renderer.h"

#include <cfloat>
#include <cstring>

#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "core/startup/global_callbacks.h"
#include "core/startup/global_run_flag.h"
#include "objects/delayed_call_scheduler.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "math/curves/line_geometry.h"
#include "render/dynamic_geometry_draw.h"
#include "render/polyline_width_binding.h"
#include "render/render_node.h"
#include "runtime/time_manager.h"

namespace {

// The width binding of class 96 (Label25), while the class is initialised with an animation
// registry.
PolylineWidthBinding* widthBinding = nullptr;

void HandleTransformChanged(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<TrailRenderer*>(receiver)->OnTransformChanged();
}

// The empty box: minimum at the largest float, maximum at its negative.
MinMaxAABB EmptyBounds()
{
    // With the corners inverted like this, the first Encapsulate pulls both onto the added point,
    // so no flag for "nothing added yet" is needed.
    return MinMaxAABB(Vector3f(FLT_MAX, FLT_MAX, FLT_MAX), Vector3f(-FLT_MAX, -FLT_MAX, -FLT_MAX));
}

float CurrentTime()
{
    const TimeManager* manager = TimeManager::Get();
    return manager != nullptr ? float(manager->GetActiveTime()) : 0.0f;
}

float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d(a.x - b.x, a.y - b.y, a.z - b.z);
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

}  // namespace

// The whole ring is copied slot for slot, unused slots included, because the oldest and newest
// indices are held by the renderer and must mean the same slots in the copy.
TrailPointHistory::TrailPointHistory(const TrailPointHistory& other) : SharedLineBlock(other), points(other.Label())
{
    if (points.Resize(other.points.Size()) && other.points.Size() != 0)
        std::memcpy(static_cast<void*>(points.Data()), other.points.Data(), size_t(other.points.Size()) * sizeof(TrailPoint));
}

// ======== Class ========

void TrailRenderer::RegisterClass()
{
    RegisterNativeClass<TrailRenderer, Renderer>("TrailRenderer",
                                                 {.initialise = &InitializeClass, .cleanup = &CleanupClass});
}

LineParameters** TrailRenderer::ParameterSlot(NativeObject* target)
{
    // Hands out the address of the reference, not the block, so that a copy-on-write replacement
    // lands in the renderer itself.
    return &static_cast<TrailRenderer*>(target)->parameters;
}

void TrailRenderer::InitializeClass()
{
    MessageTable::Get().RegisterHandler(typeRecord, TransformChangedMessage, &HandleTransformChanged, nullptr);
    GlobalCallbacks::Get().Register<GlobalList::RendererKind5Event>(&RenderVisible);
    AnimationBindingRegistry* registry = GetAnimationInterface();
    // Without an animation registry the class still works; widthBinding stays null, which
    // CleanupClass allows for.
    if (registry == nullptr)
        return;
    widthBinding = NewLabelled<PolylineWidthBinding>(Label25, PersistentId, &ParameterSlot);
    registry->RegisterGenericBinding(PersistentId, WidthBindingKind, widthBinding);
}

void TrailRenderer::CleanupClass()
{
    GlobalCallbacks::Get().Unregister<GlobalList::RendererKind5Event>(&RenderVisible);
    if (widthBinding != nullptr)
        DeleteLabelled(widthBinding, Label25);
    widthBinding = nullptr;
}

TrailRenderer::TrailRenderer(MemoryLabel label, CreateMode mode)
    : Renderer(label, mode, RendererKind),
      history(CreateLineBlock<TrailPointHistory>(label)),
      bounds(EmptyBounds()),
      parameters(CreateLineBlock<LineParameters>(label))
{
    GetNode().flags &= ~ClearedOptionBits;
}

TrailRenderer::~TrailRenderer()
{
    ReleaseLineBlock(history);
    ReleaseLineBlock(parameters);
}

uint64_t TrailRenderer::EstimateVertexCount(int64_t pointCount, int32_t corners, int32_t caps)
{
    // Example: 3 points, 2 corners and 1 cap give 2 * (3 + 2 * 2) + 2 + 12 = 28. With 0 points and
    // 4 corners the sum is -6, which the last line turns into 0 before the unsigned cast.
    const int64_t c = corners < 0 ? 0 : corners;
    const int64_t vertices = 2 * (pointCount + (pointCount - 1) * c) + 2 + (caps > 0 ? 4 * int64_t(caps) + 8 : 0);
    return vertices < 0 ? 0 : uint64_t(vertices);
}

// ======== Component behaviour ========

void TrailRenderer::Reset()
{
    Renderer::Reset();
    time = DefaultLifetime;
    minVertexDistance = DefaultMinVertexDistance;
    moved = 1;
    EditParameters().Reset();
    Clear();
}

void TrailRenderer::Clear()
{
    // Unsharing comes first, so another holder of the block keeps its points. Freeing leaves a
    // capacity of 0, from which MakeRoom grows again. hadTrail is left as it is: Advance still
    // counts a cleared trail as one that has existed.
    history = UnshareLineBlock(history);
    history->points.ClearAndFree();
    newestIndex = 0;
    oldestIndex = 0;
    pointCount = 0;
    bounds = EmptyBounds();
}

LineParameters& TrailRenderer::EditParameters()
{
    parameters = LineParameters::Unshare(parameters);
    return *parameters;
}

const TrailPoint& TrailRenderer::GetPoint(uint32_t fromOldest) const
{
    // With 8 slots and the oldest at 6, point 3 is in slot (6 + 3) % 8 = 1. The argument must be
    // below pointCount; an empty ring would make this a division by zero.
    return history->points[(oldestIndex + fromOldest) % history->points.Size()];
}

void TrailRenderer::OnTransformChanged()
{
    // The position is not read here but in Advance, so several moves within a frame add at most
    // one point.
    MarkTransformDirty();
    moved = 1;
}

void TrailRenderer::OnLoaded(LoadMode mode)
{
    Renderer::OnLoaded(mode);
    SetPendingUpdate(true);
}

// Chooses newestIndex but neither writes the point nor counts it; the caller does both on success.
// The block must already be unshared, since growing writes to it.
bool TrailRenderer::MakeRoom()
{
    DynamicArray<TrailPoint>& ring = history->points;
    const uint32_t capacity = ring.Size();
    if (pointCount < capacity) {
        // An empty ring starts at oldestIndex, so that a single point is both the oldest and the
        // newest.
        newestIndex = pointCount == 0 ? oldestIndex : (newestIndex + 1) % capacity;
        return true;
    }
    // Full: the points oldest first into a buffer, the ring grown, then copied back from 0.
    TrailPoint stackPoints[StackPointLimit];
    TrailPoint* ordered = stackPoints;
    if (pointCount > StackPointLimit) {
        ordered = static_cast<TrailPoint*>(
            MemAlloc(sizeof(TrailPoint) * size_t(pointCount), alignof(TrailPoint), LabelTempThread, 0));
        if (ordered == nullptr)
            return false;
    }
    // Growing changes the modulus, so a wrapped ring must be straightened: with 4 slots and the
    // oldest at 2, slots 2, 3, 0, 1 become 0, 1, 2, 3.
    for (uint32_t index = 0; index < pointCount; ++index)
        ordered[index] = ring[(oldestIndex + index) % capacity];
    // Capacities run 0, 1, 2, 4 and so on. If doubling overflows 32 bits, the result is not above
    // the old capacity and the growth counts as failed.
    const uint32_t grown = capacity == 0 ? 1 : capacity * 2;
    const bool resized = grown > capacity && ring.Resize(grown);
    if (resized && pointCount != 0)
        std::memcpy(static_cast<void*>(ring.Data()), ordered, sizeof(TrailPoint) * size_t(pointCount));
    if (ordered != stackPoints)
        MemFree(ordered, LabelTempThread);
    // After a failure the indices and the count keep their values; Advance then skips the new
    // point.
    if (!resized)
        return false;
    oldestIndex = 0;
    newestIndex = pointCount;
    return true;
}

void TrailRenderer::UpdateRenderer()
{
    UpdateSceneNodeIfActive();
    Advance(CurrentTime());
}

void TrailRenderer::Advance(float now)
{
    const uint32_t capacity = history->points.Size();
    // Points are appended in time order, so the scan can stop at the first one young enough. With
    // a lifetime of 5, a point from time 2 stays at 7.0 and goes just after it.
    while (pointCount != 0 && now > history->points[oldestIndex].time + time) {
        --pointCount;
        oldestIndex = (oldestIndex + 1) % capacity;
    }
    Entity* entity = GetEntity();
    if (moved != 0 && GetEnabled() && entity != nullptr && entity->IsActive()) {
        const Matrix4x4f& world = GetNode().worldMatrix;
        Transform* transform = GetRenderTransform();
        const Vector3f position = transform != nullptr ? transform->GetPosition()
                                                       : Vector3f(world.Get(0, 3), world.Get(1, 3), world.Get(2, 3));
        // Squares are compared to spare the root: a minimum of 0.1 tests against 0.01. An equal
        // distance is still too close, and the first point of an empty ring is taken without a
        // test.
        const bool tooClose = pointCount != 0 && SquaredDistance(position, history->points[newestIndex].position) <=
                                                     minVertexDistance * minVertexDistance;
        if (!tooClose) {
            history = UnshareLineBlock(history);
            if (MakeRoom()) {
                ++pointCount;
                history->points[newestIndex] = TrailPoint{position, now};
            }
        }
    }
    if (pointCount != 0) {
        // Expired points are not taken out of the box here, so it can be larger than the remaining
        // trail until Clear empties it.
        bounds.Encapsulate(history->points[newestIndex].position);
        MarkDirty();
    }
    // One leftover point is no longer a trail, so autodestruct acts when the count falls from 2 to
    // 1, and not before a trail has existed.
    if (pointCount >= 2) {
        hadTrail = 1;
    } else if (autodestruct != 0 && hadTrail != 0 && GetGlobalFlag() && entity != nullptr) {
        DestroyObjectDelayed(entity, DestroyDelay);
    }
    SetPendingUpdate(true);
    // Cleared even when the point was too close. Slow movement is not lost, as the distance is
    // measured from the last recorded point, not from the last frame's position.
    moved = 0;
}

void TrailRenderer::UpdateBounds()
{
    RendererNode& node = GetNode();
    Transform* transform = GetRenderTransform();
    if (node.transformDirty != 0 && transform != nullptr) {
        node.worldScaleFlags = transform->GetWorldScaleFlags();
        node.worldMatrix = transform->GetLocalToWorldMatrix();
    }
    // The points are in world space: the box of the ring and the current position.
    MinMaxAABB box = bounds;
    box.Encapsulate(Vector3f(node.worldMatrix.Get(0, 3), node.worldMatrix.Get(1, 3), node.worldMatrix.Get(2, 3)));
    node.worldAABB = box.ToAABB();
    // World-space points have no separate local box, so both boxes are the same.
    node.localAABB = node.worldAABB;
}

int32_t TrailRenderer::PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context)
{
    if (pointCount < 1 || pointCount > MaxPointCount)
        return -1;
    const uint32_t index = BuildRenderNode(queue, context);
    auto* data = static_cast<DynamicGeometryNodeData*>(queue.AllocateNodeData(sizeof(DynamicGeometryNodeData)));
    if (data == nullptr)
        return -1;
    *data = DynamicGeometryNodeData{geometryChunk, firstVertex, builtVertexCount, LineVertexStride};
    RenderNode& node = queue.Node(index);
    // The ribbon's vertices are in world space: drawn (and projected onto) under the identity,
    // not under the entity's matrix, which would move them a second time.
    node.worldMatrix.SetIdentity();
    node.transformType = 0;
    node.customData = data;
    node.draw = &DrawDynamicGeometry;
    node.cleanup = &CleanupDynamicGeometry;
    node.flags = RenderNodeFlags;
    return int32_t(index);
}

void TrailRenderer::UpgradeOldForm(float startWidth, float endWidth, const ColorRGBA32 (&colors)[OldColorCount])
{
    const float larger = startWidth > endWidth ? startWidth : endWidth;
    // Scales the curve keys to at most 1 for non-negative widths: 0.5 and 2 give multiplier 2 with
    // keys 0.25 and 1, while 0.3 and 0.5 keep multiplier 1. The floor of 1 also avoids dividing by
    // zero when both widths are 0.
    const float multiplier = larger > UnitWidth ? larger : UnitWidth;
    LineParameters& line = EditParameters();
    line.widthMultiplier = multiplier;
    line.widthCurve.keys.Resize(0);
    line.widthCurve.AddKey(Keyframe{0.0f, startWidth / multiplier, 0.0f, 0.0f});
    line.widthCurve.AddKey(Keyframe{UnitWidth, endWidth / multiplier, 0.0f, 0.0f});
    GradientColorKey colorKeys[OldColorCount];
    GradientAlphaKey alphaKeys[OldColorCount];
    for (int32_t index = 0; index < OldColorCount; ++index) {
        const ColorRGBA32& old = colors[index];
        // The five old colours land at 0, 0.25, 0.5, 0.75 and 1. Their alpha goes into keys of its
        // own, so the colour keys carry a fixed alpha of 1.
        const float at = float(index) * OldKeySpacing;
        colorKeys[index] = {ColorRGBAf(float(old.r) / OldChannelScale, float(old.g) / OldChannelScale,
                                       float(old.b) / OldChannelScale, 1.0f),
                            at};
        alphaKeys[index] = {float(old.a) / OldChannelScale, at};
    }
    line.colorGradient.SetKeys(colorKeys, OldColorCount, alphaKeys, OldColorCount);
}
