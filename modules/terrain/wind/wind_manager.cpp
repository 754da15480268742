/*
 * Sums the wind zones into target winds and steps the states that vegetation renderers read. A
 * query picks the asset's shared state or, in spherical wind, a pooled instance, and sets its
 * update flag; the next Update aims and steps what is flagged and clears the flags. The
 * directional sum is cached by manager time, so queries between two steps share it. Initialise has
 * to come before any query, and Shutdown ends the manager, the pool and the instances still in it.
 */
#include "modules/terrain/wind/wind_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/containers/block_pool.h"
#include "core/memory/labelled_new.h"
#include "core/services/wind_zones.h"
#include "graphics/shaders/property_sheet.h"
#include "modules/terrain/wind/wind_data.h"
#include "modules/terrain/wind/wind_shader_properties.h"
#include "modules/terrain/wind/wind_zone.h"
#include "runtime/frame_hook_table.h"
#include "runtime/time_manager.h"

namespace {

constexpr const char* HookFiller = "VegetationWind";
// The placement new in GetRendererWind relies on pool elements being aligned at least as strictly
// as WindInstance.
constexpr uint32_t InstanceAlignment = 16;

// The box of the directional sums: a directional zone ignores it.
const AABB PlaceholderBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

WindManager* manager = nullptr;
BlockPool* instancePool = nullptr;
uint32_t zeroSheetHashes[2] = {};

bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// ---- Targets ----------------------------------------------------------------------------------

void WindManagerTarget::Aim(WindState& state, const Vector3f& w)
{
    // A wind summed from a broken zone transform would poison the state for good.
    if (!IsFinite(w))
        return;
    const float length = Magnitude(w);
    // Finite components can still give an infinite length, since 1e20 squared is beyond the float
    // range; dividing by it would lose the direction.
    if (!std::isfinite(length))
        return;
    // Keeping the old direction avoids a division by almost 0 when the wind drops. Otherwise w =
    // (3, 0, 4) has length 5 and becomes direction (0.6, 0, 0.8) at strength 5.
    if (std::fabs(length) <= WindState::Tolerance)
        state.SetTarget(state.targetDirection, 0.0f);
    else
        state.SetTarget(Vector3f(w.x / length, w.y / length, w.z / length), length);
}

// ---- Phase records ----------------------------------------------------------------------------

void WindPhaseRecord::Advance(const WindState& state)
{
    if (resynchronise != 0) {
        std::memcpy(phases, state.phases, sizeof(phases));
        resynchronise = 0;
        return;
    }
    // One call adds one step's increments, however many frames the renderer went undrawn. The
    // phases are the renderer's own running sums, so going from the asset's state to an instance
    // or back does not make them jump.
    for (int32_t oscillator = 0; oscillator < WindState::OscillatorCount; ++oscillator)
        phases[oscillator] += state.increments[oscillator];
}

void WindPhaseRecord::Clear() { std::memset(this, 0, sizeof(*this)); }

// ---- Lifetime ---------------------------------------------------------------------------------

WindManager::WindManager() : states(Label62), instances(Label62) {}

WindManager::~WindManager()
{
    states.ClearAndFree();
    instances.ClearAndFree();
}

void WindManager::Initialise()
{
    if (manager != nullptr)
        return;
    instancePool = NewLabelled<BlockPool>(Label72, uint32_t(sizeof(WindInstance)), InstancePoolBlockBytes, Label62,
                                          InstanceAlignment);
    manager = NewLabelled<WindManager>(Label62);
    // Shutdown clears the hook by this same HookFiller, so the two calls have to agree on the
    // name.
    FrameHookTable::Get().FillHook(FrameHookSlot::Wind, &FrameHook, HookFiller);
    PropertySheet sheet;
    for (const bool simple : {false, true}) {
        WindShaderProperties::Setup(sheet, simple);
        zeroSheetHashes[simple ? 1 : 0] = sheet.ComputeHash();
    }
    sheet.Clear(false);
}

void WindManager::Shutdown()
{
    if (manager == nullptr)
        return;
    // The hook goes first, so that no frame step is started on a manager that is being deleted.
    FrameHookTable::Get().ClearHooksOf(HookFiller);
    // Instances still held by renderers die with the pool.
    DeleteLabelled(manager, Label62);
    manager = nullptr;
    DeleteLabelled(instancePool, Label72);
    instancePool = nullptr;
}

WindManager* WindManager::Get() { return manager; }

uint32_t WindManager::ZeroSheetHash(bool simple) { return zeroSheetHashes[simple ? 1 : 0]; }

void WindManager::FrameHook()
{
    if (manager == nullptr)
        return;
    const TimeManager* timeManager = TimeManager::Get();
    manager->Update(timeManager != nullptr ? float(timeManager->GetActiveTime()) : 0.0f);
}

// ---- Asset states -----------------------------------------------------------------------------

int32_t WindManager::FindState(const WindState& state) const
{
    for (uint32_t index = 0; index < states.Size(); ++index)
        if (states[index].state == &state)
            return int32_t(index);
    return -1;
}

int32_t WindManager::AddState(WindState& state)
{
    if (const int32_t index = FindState(state); index >= 0)
        return index;
    state.Update(false, time);
    // The entry only points at the state: its owner has to call RemoveState before the state is
    // destroyed.
    if (!states.PushBack(StateEntry{&state, false}))
        return -1;
    return int32_t(states.Size() - 1);
}

void WindManager::RemoveState(const WindState& state)
{
    const int32_t index = FindState(state);
    if (index < 0)
        return;
    // Later entries move down by one, so an index from AddState or FindState holds only until the
    // next removal.
    for (uint32_t later = uint32_t(index) + 1; later < states.Size(); ++later)
        states[later - 1] = states[later];
    states.Resize(states.Size() - 1);
}

// ---- Zone sums --------------------------------------------------------------------------------

Vector3f WindManager::SumZoneWind(int32_t mode, const AABB& box) const
{
    Vector3f sum;
    const WindZoneRecord& sentinel = WindZoneList::Get();
    // The zones form a ring closed by the sentinel; with none listed the sum stays zero. Vectors
    // are added, so opposite winds such as (2, 0, 0) and (-2, 0, 0) cancel out.
    for (const WindZoneRecord* zone = sentinel.next; zone != &sentinel; zone = zone->next) {
        if (zone->mode != mode)
            continue;
        Vector3f direction;
        float strength = 0.0f;
        if (!WindZone::ComputeDirectionAndMain(*zone, box, direction, strength))
            continue;
        sum += Vector3f(direction.x * strength, direction.y * strength, direction.z * strength);
    }
    return sum;
}

void WindManager::RefreshGlobalWind()
{
    // globalWindTime starts at -1 and the manager's time at 0, so the very first call does sum the
    // zones.
    if (globalWindTime == time)
        return;
    globalWind = SumZoneWind(WindZoneRecord::Directional, PlaceholderBox);
    globalWindTime = time;
}

// ---- Instances --------------------------------------------------------------------------------

void WindManager::InsertInstance(WindInstance* instance)
{
    // The list stays sorted by address and free of duplicates, which the binary search here and in
    // RemoveInstance depends on.
    WindInstance** begin = instances.begin();
    WindInstance** end = instances.end();
    WindInstance** at = std::lower_bound(begin, end, instance, std::less<WindInstance*>());
    if (at != end && *at == instance)
        return;
    // PushBack may move the array, so the place is kept as an index and the iterators are not used
    // after it.
    const uint32_t position = uint32_t(at - begin);
    if (!instances.PushBack(nullptr))
        return;
    for (uint32_t index = instances.Size() - 1; index > position; --index)
        instances[index] = instances[index - 1];
    instances[position] = instance;
}

void WindManager::RemoveInstance(WindInstance* instance)
{
    WindInstance** begin = instances.begin();
    WindInstance** end = instances.end();
    WindInstance** at = std::lower_bound(begin, end, instance, std::less<WindInstance*>());
    if (at == end || *at != instance)
        return;
    for (uint32_t index = uint32_t(at - begin) + 1; index < instances.Size(); ++index)
        instances[index - 1] = instances[index];
    instances.Resize(instances.Size() - 1);
}

void WindManager::ReleaseInstance(WindInstance* instance)
{
    if (instance == nullptr)
        return;
    // Taken off the list before it is destroyed, or Update would step a freed pool element. The
    // caller must then forget its pointer, as GetRendererWind does by nulling the slot.
    RemoveInstance(instance);
    instance->~WindInstance();
    if (instancePool != nullptr)
        instancePool->Free(instance);
}

// ---- Renderer queries -------------------------------------------------------------------------

const WindState* WindManager::GetRendererWind(const AABB& box, WindInstance*& slot, const WindData* asset)
{
    RefreshGlobalWind();
    const Vector3f g = globalWind;

    WindState* assetWind = nullptr;
    if (asset != nullptr) {
        if (const int32_t index = FindState(asset->GetState()); index >= 0) {
            StateEntry& entry = states[uint32_t(index)];
            // The asset has wind while its target is above 0, while it is still changing, or when
            // global wind is about to reach it. In a full calm it is not flagged, so Update does
            // not step it.
            if (entry.state->targetStrength != 0.0f || entry.state->IsTransitioning() || g != Vector3f()) {
                entry.updateFlag = true;
                assetWind = entry.state;
            }
        }
    }

    const Vector3f local = SumZoneWind(WindZoneRecord::Spherical, box);
    if (slot == nullptr) {
        // Without local wind a renderer needs no instance and shares the asset's state. The same
        // fallback serves when the pool has no element to give.
        if (local == Vector3f())
            return assetWind;
        void* storage = instancePool != nullptr ? instancePool->AllocateOne() : nullptr;
        if (storage == nullptr)
            return assetWind;
        WindInstance* instance = new (storage) WindInstance();
        instance->state.Construct();
        // Copying the active state lets the instance carry on from the asset's present motion. A
        // calm or unregistered asset gives only its parameters and gust switch, and without an
        // asset the constructed values serve.
        if (assetWind != nullptr) {
            instance->state = *assetWind;
        } else if (asset != nullptr) {
            instance->state.CopyParameters(asset->GetState());
            instance->state.gustEnabled = asset->GetState().gustEnabled;
            instance->state.Update(true, time);
        } else {
            instance->state.Update(true, time);
        }
        WindManagerTarget::Aim(instance->state, local + g);
        InsertInstance(instance);
        slot = instance;
    }

    WindInstance* instance = slot;
    // Update sums the spherical zones at these bounds, so the last query before a step decides
    // where the wind is taken.
    instance->bounds = box;
    const WindState& state = instance->state;
    const Vector3f aim(state.targetDirection.x * state.targetStrength, state.targetDirection.y * state.targetStrength,
                       state.targetDirection.z * state.targetStrength);
    // The aim dates from the last step, or from creation. With no global wind, an aim of (2, 0, 0)
    // is 2 away and the instance stays; after the renderer leaves the zone, Update aims it at (0,
    // 0, 0), and once the transition ends the distance of 0 releases it.
    if (!state.IsTransitioning() && Magnitude(g - aim) <= SettledDistance) {
        ReleaseInstance(instance);
        slot = nullptr;
        return assetWind;
    }
    instance->updateFlag = true;
    return &instance->state;
}

const WindState* WindManager::UpdateRendererWind(WindPhaseRecord& record, WindInstance*& slot, const AABB& box,
                                                 const WindData* asset)
{
    const WindState* state = GetRendererWind(box, slot, asset);
    if (state == nullptr) {
        // A renderer that loses its wind starts again from phase 0 when wind returns.
        record.Clear();
        return nullptr;
    }
    // A renderer prepared for several cameras in one frame gets here several times; the time check
    // keeps its phases from advancing more than once.
    if (record.time != time) {
        record.time = time;
        record.Advance(*state);
    }
    return state;
}

// ---- The frame step ---------------------------------------------------------------------------

void WindManager::Update(float t)
{
    // The manager's time has not moved yet, so this reuses the sum if a query has already made it
    // since the last step.
    RefreshGlobalWind();
    const Vector3f g = globalWind;
    for (StateEntry& entry : states) {
        if (entry.updateFlag) {
            WindManagerTarget::Aim(*entry.state, g);
            entry.state->Update(true, t);
            entry.updateFlag = false;
        } else {
            // A state nobody asked for keeps its target and only has its last time moved on.
            entry.state->SetLastTime(t);
        }
    }
    for (WindInstance* instance : instances) {
        if (instance->updateFlag) {
            WindManagerTarget::Aim(instance->state, SumZoneWind(WindZoneRecord::Spherical, instance->bounds) + g);
            instance->state.Update(true, t);
            instance->updateFlag = false;
        } else {
            instance->state.SetLastTime(t);
        }
    }
    // Set last, because a new time is what makes the cached global wind stale and lets each phase
    // record advance again. If t equals the old time, neither happens.
    time = t;
}
