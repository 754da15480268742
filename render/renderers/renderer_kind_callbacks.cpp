#include "render/renderers/renderer_kind_callbacks.h"

#include <array>
#include <utility>

#include "core/startup/global_callbacks.h"
#include "math/matrix4x4.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "render/renderers/renderer_node.h"

namespace {

constexpr uint32_t KindsWithLists = 10;

// The list of each kind, in kind order.
constexpr GlobalList KindLists[KindsWithLists] = {
    GlobalList::RendererKind0Event, GlobalList::RendererKind1Event, GlobalList::RendererKind2Event,
    GlobalList::RendererKind3Event, GlobalList::RendererKind4Event, GlobalList::RendererKind5Event,
    GlobalList::PolylineRenderEvent, GlobalList::RendererKind7Event, GlobalList::RendererKind8Event,
    GlobalList::RendererKind9Event,
};

template <GlobalList list>
void Raise(RendererNode* const* nodes, int32_t count, Camera* camera, const Matrix4x4f* worldToCamera)
{
    GlobalCallbacks::Get().Invoke<list>(nodes, count, camera, worldToCamera);
}

template <uint32_t... kinds>
constexpr auto MakeRaisers(std::integer_sequence<uint32_t, kinds...>)
{
    using Raiser = void (*)(RendererNode* const*, int32_t, Camera*, const Matrix4x4f*);
    return std::array<Raiser, sizeof...(kinds)>{&Raise<KindLists[kinds]>...};
}

constexpr auto Raisers = MakeRaisers(std::make_integer_sequence<uint32_t, KindsWithLists>{});

}  // namespace

bool RendererKindHasListeners(uint32_t kind)
{
    return kind < KindsWithLists && GlobalCallbacks::Get()[KindLists[kind]].Count() != 0;
}

void InvokeRendererKindList(uint32_t kind, RendererNode* const* nodes, int32_t count, Camera* camera,
                            const Matrix4x4f* worldToCamera)
{
    if (RendererKindHasListeners(kind))
        Raisers[kind](nodes, count, camera, worldToCamera);
}

void RendererNode::InvokeKindCallbacks()
{
    const uint32_t kind = GetKind();
    if (!RendererKindHasListeners(kind))
        return;
    CameraRegistry* registry = GetCameraRegistry();
    Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    const Matrix4x4f worldToCamera = camera != nullptr ? camera->GetWorldToCameraMatrix() : Matrix4x4f();
    RendererNode* self = this;
    InvokeRendererKindList(kind, &self, 1, camera, &worldToCamera);
}
