/*
 * Feeds wind into the property block of the renderer that shares an entity with the component. A
 * wind-update message leads to OnWindUpdate, which either simulates wind data through
 * UpdateWindData or writes the summed zone forces through UploadZoneWind. Renderers of one LOD
 * group with the same wind data share the state of a master component, and lastWindTime on that
 * master keeps the simulation to one step per frame time. A wind-reset message sets a flag that
 * the next simulated update hands to the wind manager.
 */
#include "modules/terrain/trees/tree_component.h"

#include "modules/terrain/wind/wind_zone.h"
#include "core/startup/global_run_flag.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"
#include "math/aabb.h"
#include "math/minmax_aabb.h"
#include "math/vector4.h"
#include "modules/terrain/trees/tree_object_lookup.h"
#include "modules/terrain/wind/wind_data.h"
#include "modules/terrain/wind/wind_shader_properties.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "render/renderers/billboard_renderer.h"
#include "render/renderers/lod_group.h"
#include "render/renderers/mesh_renderer.h"
#include "runtime/time_manager.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

void HandleWindReset(NativeObject* receiver, int32_t, MessageData*) { static_cast<TreeComponent*>(receiver)->OnWindReset(); }

void HandleWindUpdate(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<TreeComponent*>(receiver)->OnWindUpdate();
}

// Compares the exact class, so an object of a derived class does not match, unlike with
// IsDerivedFrom.
bool IsExactly(const NativeObject& object, const TypeRecord& record) { return object.GetTypeRecord() == &record; }

Renderer* RendererOf(const Component& component)
{
    Entity* entity = component.GetEntity();
    return entity != nullptr ? FindTreeComponent<Renderer>(*entity) : nullptr;
}

TreeComponent* TreeComponentOf(const Renderer& renderer)
{
    Entity* entity = renderer.GetEntity();
    return entity != nullptr ? FindTreeComponent<TreeComponent>(*entity) : nullptr;
}

// Without a time manager the time reads 0, which still differs from NeverUpdated, so a first
// update goes through.
float CurrentFrameTime()
{
    TimeManager* time = TimeManager::Get();
    return time != nullptr ? float(time->GetFrameTime()) : 0.0f;
}

// The first material decides for the whole renderer; a renderer without materials wants no wind.
bool WantsWind(const Renderer& renderer)
{
    return renderer.GetMaterialCount() != 0 &&
           WindShaderProperties::MaterialWantsWind(ResolveTreeObject<Material>(renderer.GetMaterialRefAt(0)));
}

// Looked up once: every tree without wind data sets it at each update.
const StaticShaderPropertyId zoneWindProperty{TreeComponent::ZoneWindProperty};

// Made before the id registry started, the static id still reads -1: convert at use then.
ShaderPropertyId ZoneWindId()
{
    const ShaderPropertyId id = zoneWindProperty.Get();
    return id != NoShaderPropertyId ? id : ShaderPropertyNameToID(TreeComponent::ZoneWindProperty);
}

// Every renderer of the LOD group, level by level.
template <class Visit>
void ForEachLodRenderer(const LodGroup& group, Visit visit)
{
    // The visitor returns false to stop the whole walk, not just the level. A renderer listed in
    // several levels is visited once for each listing, and entries that no longer resolve are
    // skipped.
    for (uint32_t level = 0; level < group.GetLodCount(); ++level)
        for (const LodRendererRef& entry : group.GetLod(level).renderers)
            if (Renderer* renderer = ResolveTreeObject<Renderer>(entry.renderer))
                if (!visit(*renderer))
                    return;
}

AABB WorldBoundsOf(Renderer& renderer)
{
    AABB box;
    renderer.GetNode().GetWorldAABB(box);
    return box;
}

// A missing block and a missing property both read as 0.
float FirstWindValue(const PropertySheet* sheet)
{
    if (sheet == nullptr)
        return 0.0f;
    const int32_t position = sheet->Find(PropertyKind::Float, WindShaderProperties::WindEnabledId());
    return position >= 0 ? sheet->GetFloatAt(position) : 0.0f;
}

}  // namespace

void TreeComponent::Register()
{
    RegisterNativeClass<TreeComponent, Component>("Tree", {.flags = ClassFlags, .initialise = &RegisterMessages});
}

void TreeComponent::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<TreeComponent>::routines);
}

void TreeComponent::RegisterMessages()
{
    MessageTable::Get().RegisterHandler(typeRecord, WindResetMessage, &HandleWindReset, nullptr);
    MessageTable::Get().RegisterHandler(typeRecord, WindUpdateMessage, &HandleWindUpdate, nullptr);
}

TreeComponent::TreeComponent(MemoryLabel label, CreateMode mode) : Component(label, mode) { windState.Clear(); }

void TreeComponent::OnWindReset()
{
    if (GetGlobalFlag())
        windState.resynchronise = 1;
}

bool TreeComponent::OnWindUpdate()
{
    Renderer* renderer = RendererOf(*this);
    if (renderer == nullptr)
        return false;
    bool result = false;
    // A reference that no longer resolves takes the zone-wind path, just as an unset one does.
    // That path leaves the result false.
    if (WindData* wind = ResolveTreeObject<WindData>(windData))
        result = UpdateWindData(*renderer, *wind);
    else
        UploadZoneWind(*renderer);
    if (renderer->IsDerivedFrom(MeshRenderer::typeRecord))
        static_cast<MeshRenderer*>(renderer)->externalPropertiesFlag = result ? 1 : 0;
    return result;
}

void TreeComponent::UploadZoneWind(Renderer& renderer)
{
    const Vector4f sum = WindZoneList::SumForces(WorldBoundsOf(renderer));
    PropertySheet* sheet = renderer.GetPropertyBlockForWrite();
    if (sheet == nullptr)
        return;
    // Cleared first so that values from an earlier update, such as a full set of simulated wind,
    // do not stay beside the zone vector.
    sheet->Clear(true);
    float value[4] = {sum.x, sum.y, sum.z, sum.w};
    // A zero sum needs no rotation but is still written below, so that a tree stops swaying when
    // the wind ends. For other sums x, y and z turn into the entity's space while w passes through
    // unchanged.
    if (sum.x != 0.0f || sum.y != 0.0f || sum.z != 0.0f || sum.w != 0.0f) {
        Entity* entity = GetEntity();
        if (Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr) {
            const Vector3f local = transform->InverseTransformDirection(Vector3f(sum.x, sum.y, sum.z));
            value[0] = local.x;
            value[1] = local.y;
            value[2] = local.z;
        }
    }
    sheet->SetVector(ZoneWindId(), value);
    sheet->ComputeHash();
}

bool TreeComponent::UpdateWindData(Renderer& renderer, WindData& wind)
{
    const bool isBillboard = IsExactly(renderer, BillboardRenderer::typeRecord);
    if (!WantsWind(renderer)) {
        // Forgetting the time lets the wind be computed again within the same frame should the
        // material come to want it.
        lastWindTime = NeverUpdated;
        renderer.ReleasePropertyBlock();
        return false;
    }

    // The component is its own master until the search finds another. The first listed plain mesh
    // renderer whose component names the same wind data wins, which may be this one; a billboard
    // in a group without such a renderer stays its own master.
    TreeComponent* master = this;
    Renderer* masterRenderer = &renderer;
    LodGroup* group = renderer.GetLodGroup();
    if (group != nullptr) {
        ForEachLodRenderer(*group, [&](Renderer& listed) {
            if (!IsExactly(listed, MeshRenderer::typeRecord))
                return true;
            TreeComponent* tree = TreeComponentOf(listed);
            if (tree == nullptr || tree->windData.instanceId != windData.instanceId)
                return true;
            master = tree;
            masterRenderer = &listed;
            return false;
        });
    }

    const float now = CurrentFrameTime();
    // Whichever renderer of the group is updated first in a frame does the simulation for the
    // master; those that follow find the time equal and go straight to the copy below.
    if (now != master->lastWindTime) {
        // Starts inverted so that the first box taken in sets both corners. It encloses the listed
        // renderers that share the wind data, billboards included, so the wind is sampled for the
        // tree as a whole.
        MinMaxAABB enclosed(Maths::InfinityVector, Maths::InfinityVector * -1.0f);
        bool any = false;
        if (group != nullptr) {
            ForEachLodRenderer(*group, [&](Renderer& listed) {
                TreeComponent* tree = TreeComponentOf(listed);
                if (tree != nullptr && tree->windData.instanceId == windData.instanceId) {
                    enclosed.EncapsulateAABB(WorldBoundsOf(listed));
                    any = true;
                }
                return true;
            });
        }
        const AABB bounds = any ? enclosed.ToAABB() : WorldBoundsOf(renderer);
        const bool simple = master == this && isBillboard;
        // A reset this component heard goes to the master's record, which the manager steps.
        // Handed over, it is cleared here: left set, it would restart the master's wind at
        // every later frame in which this renderer asks first.
        master->windState.resynchronise = windState.resynchronise;
        if (master != this)
            windState.resynchronise = 0;
        WindManager* manager = WindManager::Get();
        const WindState* state =
            manager != nullptr ? manager->UpdateRendererWind(master->windState, master->windHandle, bounds, &wind)
                               : nullptr;
        // Fill also runs when there is no manager or it returned no state, so the block does not
        // keep the values of an earlier frame.
        if (PropertySheet* sheet = masterRenderer->GetPropertyBlockForWrite())
            WindShaderProperties::Fill(*sheet, simple, state, master->windState);
        master->lastWindTime = now;
    }

    PropertySheet* masterSheet = masterRenderer->propertyBlock;
    // Runs on each call, not just after a simulation, since every renderer needs its own copy. A
    // mesh renderer takes the whole block; a billboard takes the simple subset.
    if (master != this && masterSheet != nullptr) {
        if (IsExactly(renderer, MeshRenderer::typeRecord)) {
            renderer.SetPropertyBlock(*masterSheet);
        } else if (isBillboard) {
            if (PropertySheet* sheet = renderer.GetPropertyBlockForWrite()) {
                WindShaderProperties::CopySimple(*sheet, *masterSheet);
                sheet->ComputeHash();
            }
        }
    }
    if (isBillboard)
        static_cast<BillboardRenderer&>(renderer).SetExtra(master->windState.phases[0]);
    // Whether the wind is live is read back from the master's block, so followers give the same
    // answer as the master without simulating.
    return FirstWindValue(masterSheet) == WindShaderProperties::LiveStateMarker;
}

void TreeComponent::Deactivate(DeactivateMode mode)
{
    Entity* entity = GetEntity();
    if (MeshRenderer* renderer = entity != nullptr ? FindTreeComponent<MeshRenderer>(*entity) : nullptr) {
        renderer->ReleasePropertyBlock();
        renderer->externalPropertiesFlag = 0;
    }
    if (WindManager* manager = WindManager::Get())
        manager->ReleaseInstance(windHandle);
    // Cleared so that an update after reactivation does not hand the manager a released instance.
    windHandle = nullptr;
    Component::Deactivate(mode);
}
