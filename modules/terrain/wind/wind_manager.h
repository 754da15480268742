#pragma once
// WindManager: drives all vegetation wind. It keeps the WindState of every loaded WindData
// asset and steps, once per frame from frame hook 50, those that renderers asked for in the
// frame before, aiming them at the sum of the directional wind zones. A renderer standing
// inside a spherical zone gets a WindInstance of its own: a byte copy of its asset's state
// aimed at the directional plus the local spherical wind, given back to the pool once the
// local wind has gone and the copy has settled at the global wind.
//
// A renderer keeps an instance slot (initially null) and a WindPhaseRecord (initially
// cleared). Each time it prepares for drawing it calls UpdateRendererWind with its bounds and
// its asset and fills its wind sheet with the state returned (or null) through
// WindShaderProperties::Fill; when it is destroyed it calls ReleaseInstance with its slot.
//
// One manager per process (label 62), from the wind module's initialise callback to its
// shut-down callback; instances come from a block pool (elements label 62, the pool object
// label 72). Threads: main thread only, no locks (frame hook 50 and the renderers' per-camera
// preparation).

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/containers/dynamic_array.h"
#include "math/aabb.h"
#include "math/vector3.h"
#include "modules/terrain/wind/wind_state.h"

class BlockPool;
class WindData;

// A renderer's own wind (one pool element): its bounds at its last query, its state, and
// whether a renderer asked for it since the last frame step.
struct WindInstance {
    AABB bounds;
    WindState state;
    bool updateFlag = false;
};

// A renderer's copy of the ten oscillator phases: the time in the first 32-bit word, the
// resynchronise flag in the second, the phases from the third.
struct WindPhaseRecord {
    float time;
    uint8_t resynchronise;
    float phases[WindState::OscillatorCount];

    // Resynchronising copies the state's phases and clears the flag; otherwise the state's
    // last increments are added.
    void Advance(const WindState& state);
    void Clear();
};

static_assert(std::is_trivially_copyable_v<WindPhaseRecord>, "a phase record is copied as words");
static_assert(offsetof(WindPhaseRecord, resynchronise) == 4 && offsetof(WindPhaseRecord, phases) == 8,
              "time, flag, then the phases, one 32-bit word each");

class WindManager {
public:
    // The block size of the instance pool, in bytes.
    static constexpr uint32_t InstancePoolBlockBytes = 64 * 1024;
    // How close an instance's aim must come to the global wind for its local wind to count
    // as gone.
    static constexpr float SettledDistance = 1e-3f;

    // The wind module's initialise callback: the pool, the manager (empty, time 0), frame hook
    // 50 and the two zero-sheet hashes. Nothing when the manager exists.
    static void Initialise();
    // The shut-down callback: frees the lists and the manager, destroys the pool and clears
    // hook 50.
    static void Shutdown();
    // The manager, null before Initialise and after Shutdown.
    static WindManager* Get();
    // Frame hook 50: Update with the time manager's current time.
    static void FrameHook();

    // Registers an asset's state: the index of its entry, the one it has when already
    // registered; a new state takes its rest outputs at the manager's time first.
    int32_t AddState(WindState& state);
    // Unregisters it, keeping the order of the others; an unregistered state changes nothing.
    void RemoveState(const WindState& state);
    uint32_t StateCount() const { return states.Size(); }

    // Sum of direction x main strength over the zones of the given mode at box.
    Vector3f SumZoneWind(int32_t mode, const AABB& box) const;

    // The wind of a renderer at box with asset (null: none), or null when it has none. slot
    // holds the renderer's instance; it is filled when the renderer enters spherical wind and
    // emptied when that wind has gone.
    const WindState* GetRendererWind(const AABB& box, WindInstance*& slot, const WindData* asset);
    // GetRendererWind, then the record: advanced once per manager time with a state, cleared
    // without one.
    const WindState* UpdateRendererWind(WindPhaseRecord& record, WindInstance*& slot, const AABB& box,
                                        const WindData* asset);
    // Gives an instance back to the pool; null is ignored.
    void ReleaseInstance(WindInstance* instance);

    // The frame step at time t: the states and instances asked for since the last step are
    // aimed and stepped, the others only move their last time.
    void Update(float t);

    float GetTime() const { return time; }
    const Vector3f& GetGlobalWind() const { return globalWind; }
    uint32_t InstanceCount() const { return instances.Size(); }

    // The hashes of an all-zero full and simple wind sheet.
    static uint32_t ZeroSheetHash(bool simple);

    WindManager();
    ~WindManager();
    WindManager(const WindManager&) = delete;
    WindManager& operator=(const WindManager&) = delete;

private:
    struct StateEntry {
        WindState* state;
        bool updateFlag;
    };

    int32_t FindState(const WindState& state) const;
    void RefreshGlobalWind();
    void InsertInstance(WindInstance* instance);
    void RemoveInstance(WindInstance* instance);

    DynamicArray<StateEntry> states;
    DynamicArray<WindInstance*> instances;
    Vector3f globalWind;
    float globalWindTime = -1.0f;
    float time = 0.0f;
};

namespace WindManagerTarget {
// Aims a state at wind vector w: strength 0 along the current target direction for a wind
// within the tolerance of 0, else (w / |w|, |w|). A non-finite w leaves the target as it is.
void Aim(WindState& state, const Vector3f& w);
}  // namespace WindManagerTarget
