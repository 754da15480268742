// The animation controller's culling: the renderers below its transform, each with a listener
// of this controller, the visibility they give together, the output's play state that follows
// it, and the catch-up evaluation when the controller becomes visible again.

#include "modules/animation/controller/animation_controller.h"

#include "core/startup/global_run_flag.h"
#include "modules/animation/controller/controller_graph_node.h"
#include "modules/animation/playback/playback_graph.h"
#include "modules/animation/runtime/animation_constants.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/transform/transform.h"
#include "render/renderers/renderer.h"
#include "runtime/time_manager.h"

namespace {

constexpr int32_t PlayStatePaused = 0;
constexpr int32_t PlayStatePlaying = 1;

// The renderer events of the renderer model, and the object system's destroyed event.
constexpr int32_t RendererBecameVisible = 0;
constexpr int32_t RendererBecameInvisible = 1;
// OnRendererEvent handles all three events in one switch, so the destroyed event has to stay clear
// of 0 and 1.
static_assert(ObjectEventDestroyed == 2);

// Without the renderer classes no object is a renderer.
bool RenderersRegistered() { return Renderer::typeRecord.HasClassIndex(); }

// The controller keeps instance ids instead of pointers, so a renderer that has gone gives null
// here and not a dangling pointer. The type test comes before the downcast.
Renderer* ResolveRenderer(int32_t instanceId)
{
    if (!RenderersRegistered())
        return nullptr;
    NativeObject* object = ObjectRef::Dereference(instanceId);
    return object != nullptr && object->IsDerivedFrom(Renderer::typeRecord) ? static_cast<Renderer*>(object) : nullptr;
}

// Yields at most one renderer per entity, so CollectRenderers never listens to a second one on the
// same entity.
Renderer* RendererOf(Entity& entity)
{
    if (!RenderersRegistered())
        return nullptr;
    return static_cast<Renderer*>(entity.QueryComponentByTypeRange(Renderer::typeRecord));
}

}  // namespace

void AnimationController::RegisterCullingHandlers()
{
    MessageTable::Get().RegisterHandler(typeRecord, ComponentAddedMessage,
                                        [](NativeObject* receiver, int32_t, MessageData* data) {
                                            static_cast<AnimationController*>(receiver)->OnComponentAdded(
                                                data->AsPointer<Component>());
                                        },
                                        nullptr);
}

void AnimationController::SetCullingMode(int32_t mode)
{
    // The comparison uses the checked mode, so a value that CheckedMode turns into the current
    // mode causes no rebuild.
    const int32_t checked = CheckedMode(mode, CullingModeFieldName);
    if (checked == cullingMode)
        return;
    cullingMode = checked;
    RefreshCulling();
}

// With no owner or an inactive one the list and the visibility stay as they are, and only the play
// state is derived again from them.
void AnimationController::RefreshCulling()
{
    Entity* owner = GetEntity();
    if (owner != nullptr && owner->IsActive())
        RebuildRendererList();
    SetOutputPlaying();
}

// Needs an owning entity, which both callers check first. It writes the visibility directly and
// not through SetVisible, so a rebuild never runs the catch-up evaluation.
void AnimationController::RebuildRendererList()
{
    // The old listeners go first, otherwise a renderer that is still below the transform would be
    // registered twice.
    ClearRenderers();
    // In this mode no listener is added, so no renderer event can change the fixed visibility of
    // 1.
    if (GetCullingMode() == CullingMode::AlwaysAnimate) {
        visible = 1;
        return;
    }
    if (Transform* transform = GetEntity()->GetTransform())
        CollectRenderers(*transform);
    // With no renderers found this gives 0, which under CullCompletely counts as out of sight.
    visible = AnyRendererVisible() ? 1 : 0;
}

void AnimationController::SetOutputPlaying()
{
    if (!output.IsValid())
        return;
    // Only CullCompletely with visibility 0 pauses the output; in the other modes it plays on
    // while unseen.
    const bool plays = visible != 0 || GetCullingMode() != CullingMode::CullCompletely;
    output.Node()->SetPlayState(plays ? PlayStatePlaying : PlayStatePaused);
}

// Walks depth first, the entity before its children. Id and listener are added as a pair, which
// ClearRenderers relies on to undo each registration.
void AnimationController::CollectRenderers(Transform& transform)
{
    if (Entity* entity = transform.GetEntity()) {
        if (Renderer* renderer = RendererOf(*entity)) {
            rendererIds.PushBack(renderer->GetInstanceId());
            renderer->AddEventCallback(&AnimationController::OnRendererEvent, this);
        }
    }
    for (uint32_t child = 0; child < transform.GetChildCount(); ++child)
        CollectRenderers(*transform.GetChild(child));
}

void AnimationController::ClearRenderers()
{
    // Removal names the same function and user data as the registration. Ids that no longer
    // resolve are skipped, and the list is freed only after the walk.
    for (const int32_t id : rendererIds)
        if (NativeObject* renderer = ObjectRef::Dereference(id))
            renderer->RemoveEventCallback(&AnimationController::OnRendererEvent, this);
    rendererIds.ClearAndFree();
}

void AnimationController::RemoveRenderer(const NativeObject* renderer)
{
    // A renderer being destroyed still has its id while it tells its listeners.
    const int32_t id = renderer->GetInstanceId();
    for (uint32_t index = 0; index < rendererIds.Size(); ++index) {
        if (rendererIds[index] != id)
            continue;
        // The last id fills the gap, since the order has no meaning: removing 7 from 7, 9, 4
        // leaves 4, 9.
        rendererIds[index] = rendererIds[rendererIds.Size() - 1];
        rendererIds.Resize(rendererIds.Size() - 1);
        return;
    }
}

bool AnimationController::AnyRendererVisible() const
{
    for (const int32_t id : rendererIds) {
        const Renderer* renderer = ResolveRenderer(id);
        // A renderer with scene index -1 counts as unseen whatever IsVisible reports.
        if (renderer != nullptr && renderer->GetSceneIndex() != -1 && renderer->IsVisible())
            return true;
    }
    return false;
}

void AnimationController::OnRendererEvent(void* userData, NativeObject* renderer, int32_t event)
{
    auto* controller = static_cast<AnimationController*>(userData);
    switch (event) {
    case RendererBecameVisible:
        controller->SetVisible(true);
        break;
    case RendererBecameInvisible:
        // Another renderer may still be in view, so the whole list is asked; for the visible event
        // one renderer is enough.
        controller->SetVisible(controller->AnyRendererVisible());
        break;
    // The id must leave the list before the scan, or the dying renderer could still count as
    // visible.
    case ObjectEventDestroyed:
        // The listener goes with the renderer.
        controller->RemoveRenderer(renderer);
        controller->SetVisible(controller->AnyRendererVisible());
        break;
    default:
        break;
    }
}

void AnimationController::SetVisible(bool value)
{
    // Taken before the field is overwritten, so that only a change from 0 to 1 starts the
    // catch-up; repeated visible events do not.
    const bool becameVisible = value && visible == 0;
    visible = value ? 1 : 0;
    if (!GetGlobalFlag())
        return;
    if (becameVisible) {
        const TimeManager* time = TimeManager::Get();
        const float frameDelta = time != nullptr ? time->GetActiveDelta() : 0.0f;
        if (graph == nullptr || frameDelta == AnimationConstants::kZeroThreshold)
            return;
        if (EnsureBound()) {
            // Read before MarkForceEvaluate, so the batch gets the request as it stood before the
            // mark.
            const bool evaluate = GetCullingMode() == CullingMode::CullCompletely || GetForceEvaluate();
            MarkForceEvaluate();
            if (graphNode != nullptr) {
                // The graph moves on by the frame's delta, then a batch holding this controller
                // alone is updated.
                graph->Advance(frameDelta);
                DynamicArray<StageEntry> entries(LabelTempThread);
                entries.PushBack(StageEntry{graph, this, 0, graphNode, 0});
                UpdateBatch(entries, evaluate, true, true);
            }
        }
    }
    SetOutputPlaying();
}

void AnimationController::OnComponentAdded(Component* component)
{
    Entity* owner = GetEntity();
    const bool renderer =
        component != nullptr && RenderersRegistered() && component->IsDerivedFrom(Renderer::typeRecord);
    // A new renderer leads to a full rebuild instead of an append, which also brings the
    // visibility up to date. Other components and inactive owners are ignored.
    if (!renderer || owner == nullptr || !owner->IsActive())
        return;
    RebuildRendererList();
}

void AnimationController::Deactivate(DeactivateMode mode)
{
    PlaybackGraphOwner::Deactivate(mode);
    ReleasePropertyBlocks();
    ResetState();
    // From here on no renderer that still resolves holds a callback with this controller as its
    // user data.
    ClearRenderers();
}
