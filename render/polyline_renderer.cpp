/*
 * Keeps a polyline's points and look, its bounds and the render node that draws it. Point setters
 * go through EditPoints, which makes the block private before the write, and then mark the
 * renderer dirty. UpdateBounds turns the points into a local and a world box. PrepareRenderNode
 * builds no vertices: it passes on the chunk, offset and count that RenderVisible stored, so
 * RenderVisible has to run before it.
 */
#include "render/polyline_renderer.h"

#include <algorithm>
#include <cstring>

#include "core/startup/global_callbacks.h"
#include "core/text/format_string.h"
#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "math/aabb_transform.h"
#include "math/curves/curve_constants.h"
#include "math/curves/line_geometry.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "render/dynamic_geometry_draw.h"
#include "render/polyline_width_binding.h"
#include "render/render_node.h"
#include "serialize/transfer_rename.h"

namespace {

// The binding object of class 120 (Label25), while the class is initialised with an
// animation registry.
PolylineWidthBinding* widthBinding = nullptr;

constexpr Vector3f ZeroPoint(0.0f, 0.0f, 0.0f);
constexpr Vector3f DefaultPoints[2] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};

LineParameters** PolylineParameterSlot(NativeObject* target)
{
    // Hands out the address of the pointer, not the block, because EditParameters may put another
    // block there. The cast is unchecked, so the target must be a PolylineRenderer.
    return &static_cast<PolylineRenderer*>(target)->parameters;
}

}  // namespace

// ======== Class ========

void PolylineRenderer::RegisterClass()
{
    // The size registered is the object's own (nothing stored depends on it).
    RegisterNativeClass<PolylineRenderer, Renderer>(
        "PolylineRenderer", {.initialise = &InitializeClass, .cleanup = &CleanupClass});
}

void PolylineRenderer::InitializeClass()
{
    TransferRename::RegisterRenamedFieldForClassTree(typeRecord.name, OlderUseWorldSpaceFieldName,
                                                     UseWorldSpaceFieldName);
    GlobalCallbacks::Get().Register<GlobalList::PolylineRenderEvent>(&RenderVisible);
    AnimationBindingRegistry* registry = GetAnimationInterface();
    // The binding comes last because of this return: the former name and the render callback are
    // registered even without an animation registry.
    if (registry == nullptr)
        return;
    widthBinding = NewLabelled<PolylineWidthBinding>(Label25, PersistentId, &PolylineParameterSlot);
    registry->RegisterGenericBinding(PersistentId, WidthBindingKind, widthBinding);
}

void PolylineRenderer::CleanupClass()
{
    GlobalCallbacks::Get().Unregister<GlobalList::PolylineRenderEvent>(&RenderVisible);
    DeleteLabelled(widthBinding, Label25);
    widthBinding = nullptr;
}

PolylineRenderer::PolylineRenderer(MemoryLabel label, CreateMode mode)
    : Renderer(label, mode, RendererKind),
      parameters(CreateLineBlock<LineParameters>(label)),
      positions(CreateLineBlock<LinePositions>(label))
{
    // Drawing stays off until Reset, OnLoaded or SetPositionCount turns it on.
    SetDrawable(false);
    GetNode().flags &= ~ClearedOptionBits;
}

PolylineRenderer::~PolylineRenderer()
{
    // Drops only this renderer's references. A build job retained both blocks for itself, so they
    // last until the job has released them too.
    ReleaseLineBlock(parameters);
    ReleaseLineBlock(positions);
}

// ======== Component behaviour ========

void PolylineRenderer::Reset()
{
    Renderer::Reset();
    useWorldSpace = 1;
    DynamicArray<Vector3f>& points = EditPoints();
    if (points.Resize(2)) {
        points[0] = DefaultPoints[0];
        points[1] = DefaultPoints[1];
    }
    EditParameters().Reset();
    SetDrawable(true);
    MarkDirty();
}

void PolylineRenderer::Validate() { EditParameters().Validate(); }

void PolylineRenderer::OnLoaded(LoadMode mode)
{
    Renderer::OnLoaded(mode);
    // Worked out again from the loaded points: a line needs two, so a single point leaves drawing
    // off.
    SetDrawable(GetPositionCount() >= 2);
    if (!HasAnyLoadBit(mode, LoadMode::Bit1))
        MarkDirty();
}

void PolylineRenderer::OnTransformChanged()
{
    // Set before the scene node is updated, because UpdateBounds fetches the new matrix only when
    // it finds this flag.
    GetNode().transformDirty = 1;
    UpdateSceneNodeIfActive();
    if (GetNode().boundsDirty != 0)
        MarkDirty();
}

void PolylineRenderer::UpdateBounds()
{
    RendererNode& node = GetNode();
    Transform* transform = GetRenderTransform();
    if (node.transformDirty != 0 && transform != nullptr) {
        node.worldScaleFlags = transform->GetWorldScaleFlags();
        node.worldMatrix = transform->GetLocalToWorldMatrix();
    }
    // The box of the points; without points an empty box at the origin (the start values
    // alone would give a NaN centre).
    AABB box;
    const uint32_t count = positions->points.Size();
    if (count != 0) {
        Vector3f minimum(Maths::CurveStepSlope, Maths::CurveStepSlope, Maths::CurveStepSlope);
        Vector3f maximum = -minimum;
        for (const Vector3f& point : positions->points) {
            minimum = Vector3f(std::min(minimum.x, point.x), std::min(minimum.y, point.y), std::min(minimum.z, point.z));
            maximum = Vector3f(std::max(maximum.x, point.x), std::max(maximum.y, point.y), std::max(maximum.z, point.z));
        }
        // Centre and half size: the default points (0, 0, 0) and (0, 0, 1) give centre (0, 0, 0.5)
        // and half size (0, 0, 0.5).
        box = AABB((maximum + minimum) * 0.5f, (maximum - minimum) * 0.5f);
    }
    // World-space points give the world box directly, so the local box is derived backwards
    // through the inverse matrix. If the matrix has no inverse, the world box is used for both.
    if (useWorldSpace != 0) {
        node.worldAABB = box;
        Matrix4x4f worldToLocal;
        node.localAABB = Matrix4x4f::InvertAffine(node.worldMatrix, worldToLocal) ? TransformAABB(box, worldToLocal) : box;
    } else {
        node.localAABB = box;
        node.worldAABB = TransformAABB(box, node.worldMatrix);
    }
}

int32_t PolylineRenderer::PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context)
{
    // Returns before BuildRenderNode, so a line too short to draw adds no node to the queue.
    if (GetPositionCount() < 2)
        return -1;
    const uint32_t index = BuildRenderNode(queue, context);
    auto* data = static_cast<DynamicGeometryNodeData*>(queue.AllocateNodeData(sizeof(DynamicGeometryNodeData)));
    // The count the chunk was built with, not the current one: points written since the
    // build must not make the draw read past what was built.
    *data = DynamicGeometryNodeData{geometryChunk, firstVertex, builtVertexCount, LineVertexStride};
    RenderNode& node = queue.Node(index);
    node.customData = data;
    node.draw = &DrawDynamicGeometry;
    node.cleanup = &CleanupDynamicGeometry;
    node.flags = RenderNodeFlags;
    return static_cast<int32_t>(index);
}

// ======== Points ========

DynamicArray<Vector3f>& PolylineRenderer::EditPoints()
{
    // The member must take the result, since a shared block is replaced by a copy while a job goes
    // on reading the old one. An array reference from an earlier call may then belong to the old
    // block, so fetch it again for each edit.
    positions = LinePositions::Unshare(positions);
    SetVisibleListMembership(true);
    return positions->points;
}

void PolylineRenderer::PointsChanged() { MarkDirty(); }

void PolylineRenderer::SetPositionCount(int32_t count)
{
    if (count < 0) {
        ReportAt(FormatString("Polyline point count %d is negative; it is taken as 0", count).c_str(),
                 ReportMode::Error, GetInstanceId());
        count = 0;
    }
    EditPoints().ResizeZeroFilled(static_cast<uint32_t>(count), GetMemoryLabel());
    SetDrawable(count >= 2);
    PointsChanged();
}

void PolylineRenderer::SetPosition(int32_t index, const Vector3f& point)
{
    // Valid indices stop one short of the count: with 3 points, index 3 is refused before anything
    // is unshared.
    if (index < 0 || index >= GetPositionCount()) {
        ReportAt(FormatString("Polyline point index %d is outside [0, %d)", index, GetPositionCount()).c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    EditPoints()[static_cast<uint32_t>(index)] = point;
    PointsChanged();
}

void PolylineRenderer::SetPositions(const Vector3f* points, int32_t length)
{
    const int32_t count = GetPositionCount();
    // Surplus points are dropped without a report: 6 given to a line of 4 copies 4, and 2 given
    // replaces the first 2. A null source or negative length copies none, yet the renderer is
    // still marked dirty.
    const int32_t copied = points == nullptr || length < 0 ? 0 : (length < count ? length : count);
    DynamicArray<Vector3f>& array = EditPoints();
    if (copied != 0)
        std::memcpy(array.Data(), points, static_cast<size_t>(copied) * sizeof(Vector3f));
    PointsChanged();
}

Vector3f PolylineRenderer::GetPosition(int32_t index) const
{
    if (index < 0 || index >= GetPositionCount()) {
        ReportAt(FormatString("Polyline point index %d is outside [0, %d)", index, GetPositionCount()).c_str(),
                 ReportMode::Error, GetInstanceId());
        return ZeroPoint;
    }
    return positions->points[static_cast<uint32_t>(index)];
}

int32_t PolylineRenderer::GetPositions(Vector3f* out, int32_t length) const
{
    const int32_t count = GetPositionCount();
    int32_t copied = count;
    // With 5 points, a length of 3 is reported and 3 are copied; a null destination is reported
    // and gets 0. A null destination passes quietly when there are no points and the length is 0.
    if (length < count || (out == nullptr && count != 0)) {
        ReportAt(FormatString("The destination holds %d of the polyline's %d points; only those are copied",
                              length < 0 ? 0 : length, count)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        copied = out == nullptr || length < 0 ? 0 : length;
    }
    if (copied != 0)
        std::memcpy(out, positions->points.Data(), static_cast<size_t>(copied) * sizeof(Vector3f));
    return copied;
}

void PolylineRenderer::SetUseWorldSpace(bool flag)
{
    // The stored points are not converted: the same numbers are now read in the other space, so
    // the line moves unless the transform is the identity.
    useWorldSpace = flag ? 1 : 0;
    SetVisibleListMembership(true);
    MarkDirty();
}

LineParameters& PolylineRenderer::EditParameters()
{
    // Unlike the point setters, this does not mark the renderer dirty; Reset does that itself
    // afterwards.
    parameters = LineParameters::Unshare(parameters);
    return *parameters;
}
