#pragma once
// LodGroupManager: the registered LOD groups as flat records, and per camera the level each group
// may draw (or the two neighbouring levels of a running cross-fade) with its fade value.
//
// A level mask is one byte: bit i = level i is drawn; two neighbouring bits = a cross-fade
// between them, whose fade is the weight of the finer (lower) level; bit (level count) alone =
// the group faded out completely. A record's per-level fade code is 0 (no fade), a positive
// float (the width of the band, in distance units, at the level's far end in which the next level
// fades in) or one of the LodFadeCode words; codes are compared as 32-bit integers.
//
// There is one global manager (id 0), made at start-up before any group registers; the terrain
// system may make more and hand them to cameras (CollectLodManagers). Record 0 is reserved and
// all zero, so a renderer's scene entry with group index 0 has no group.
//
// Camera states are made on a camera's first selection, dropped after an idle time equal to the
// cross-fade duration (PurgeStaleCameras) and when the camera goes (RemoveCamera). A camera is
// selected again only after MinimumSelectionInterval; a cull in between reuses the selection.
//
// Main thread; culling reads the arrays of a CameraLodResult while no selection runs.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "math/vector3.h"

class Camera;

namespace LodFadeCode {
constexpr uint32_t Continuous = 0x80000000u;
constexpr uint32_t Animated = 0x80000001u;
constexpr uint32_t AnimatedBoth = 0x80000003u;
}  // namespace LodFadeCode

// Fade modes of a group.
namespace LodFadeMode {
constexpr int32_t None = 0;
constexpr int32_t CrossFade = 1;
constexpr int32_t Continuous = 2;
}  // namespace LodFadeMode

constexpr uint32_t MaxLodLevels = 8;

// What a group tells the manager about its levels when it registers or changes.
struct LodGroupLevels {
    struct Level {
        // The screen-relative height below which the level is no longer used.
        float screenRelativeHeight = 0.0f;
        // The share of the level's range over which the next level fades in (0: none).
        float fadeTransitionWidth = 0.0f;
    };
    std::vector<Level> levels;
    int32_t fadeMode = LodFadeMode::None;
    bool animateCrossFading = false;
    // The last level is one billboard renderer alone.
    bool billboardTail = false;
};

// The group behind a record: its levels, and the index it is told when its record moves.
class LodGroupSource {
public:
    virtual ~LodGroupSource() = default;
    virtual const LodGroupLevels& GetLodLevels() const = 0;
    virtual void SetManagerIndex(uint32_t index) = 0;
    // The instance id reports about the group name.
    virtual int32_t GetReportContext() const { return 0; }
};

struct LodGroupRecord {
    Vector3f position;
    float worldSize = 0.0f;
    // The largest level distance: at or beyond it no level is drawn.
    float cullDistance = 0.0f;
    uint32_t levelCount = 0;
    float levelDistance[MaxLodLevels] = {};
    uint32_t fadeCode[MaxLodLevels] = {};
    LodGroupSource* group = nullptr;
    // 0: not forced; else its low byte is the selected mask.
    uint32_t forcedMask = 0;
};

// What a camera's culling parameters say for LOD selection.
struct CameraLodParameters {
    uint8_t orthographic = 0;
    Vector3f position;
    float fieldOfView = 60.0f;  // vertical, degrees
    float orthographicSize = 5.0f;
};

// One camera's selection of one manager: a mask and a fade per record (record 0 included).
struct CameraLodResult {
    const uint8_t* masks = nullptr;
    const float* fades = nullptr;
    uint32_t count = 0;
};

struct CameraLodState {
    const Camera* camera = nullptr;
    double lastSelectionTime = 0.0;
    DynamicArray<uint8_t> masks;
    DynamicArray<float> fades;
    explicit CameraLodState(MemoryLabel label) : masks(label), fades(label) {}
};

class LodGroupManager {
public:
    static constexpr float DefaultCrossFadeDuration = 0.5f;
    // Seconds between two selections of one camera.
    static constexpr double MinimumSelectionInterval = 0.001;
    // A world size this close to 0 gives a group no fade codes.
    static constexpr float WorldSizeEpsilon = 1e-5f;

    // The clock selections and purges read, in seconds (the platform's monotonic clock unless a
    // test puts its own).
    using Clock = double (*)();
    static double PlatformClockSeconds();

    explicit LodGroupManager(MemoryLabel label);
    ~LodGroupManager();
    LodGroupManager(const LodGroupManager&) = delete;
    LodGroupManager& operator=(const LodGroupManager&) = delete;

    static LodGroupManager* Get();
    static void CreateGlobal();
    // Also empties the id allocator.
    static void DestroyGlobal();

    int32_t GetId() const { return id; }
    float GetLodBias() const { return lodBias; }
    void SetLodBias(float bias) { lodBias = bias; }
    uint32_t GetMaximumLodLevel() const { return maximumLodLevel; }
    void SetMaximumLodLevel(uint32_t level) { maximumLodLevel = level; }
    float GetCrossFadeDuration() const { return crossFadeDuration; }
    void SetCrossFadeDuration(float seconds) { crossFadeDuration = seconds; }
    void SetClock(Clock clock) { this->clock = clock != nullptr ? clock : &PlatformClockSeconds; }

    // The new record's index (forced mask 0); every camera state gets mask 0 and fade 0 for it.
    uint32_t AddGroup(LodGroupSource* group, const Vector3f& position, float worldSize);
    // Refills the record from the group (its forced mask stays).
    void UpdateGroup(uint32_t index, LodGroupSource* group, const Vector3f& position, float worldSize);
    // The last record moves into index (its group told so); index 0 and indices past the end
    // are ignored.
    void RemoveGroup(uint32_t index);
    // Back to record 0 alone, in the records and every camera state.
    void Clear();
    void Reserve(uint32_t count);
    uint32_t GetRecordCount() const { return records.Size(); }
    LodGroupRecord& GetRecord(uint32_t index) { return records[index]; }
    const LodGroupRecord& GetRecord(uint32_t index) const { return records[index]; }

    CameraLodResult ComputeForCamera(const CameraLodParameters& parameters, const Camera* camera, float deltaTime);
    void RemoveCamera(const Camera* camera);
    void PurgeStaleCameras();
    uint32_t GetCameraStateCount() const { return cameraStates.Size(); }

private:
    CameraLodState* FindOrCreateState(const Camera* camera);
    void SelectLods(const CameraLodParameters& parameters, float deltaTime, uint8_t* masks, float* fades) const;
    void FreeState(CameraLodState* state);

    int32_t id = -1;
    uint32_t idHandle = 0;
    MemoryLabel label;
    DynamicArray<LodGroupRecord> records;
    float lodBias = 1.0f;
    uint32_t maximumLodLevel = 0;
    float crossFadeDuration = DefaultCrossFadeDuration;
    DynamicArray<CameraLodState*> cameraStates;
    Clock clock = &PlatformClockSeconds;
};

// The camera's managers at their ids: entry 0 the global manager, then what the terrain system
// adds (unless skipProvider). The list is as long as the id allocator has slots.
void CollectLodManagers(const Camera* camera, std::vector<LodGroupManager*>& list, bool skipProvider);

// The LOD fade a renderer of the level mask draws with, from its group's selected mask and fade:
// the negated fade (never positive) for a single level, the weight of the renderer's own level
// (kept out of the bands that dithering cannot show) when it belongs to one of two, else 0.
float ComputeRendererLodFade(uint32_t rendererMask, uint8_t groupMask, float groupFade);
