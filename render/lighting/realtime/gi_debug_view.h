#pragma once
// GIDebugView: a development aid that shows, over one renderer at a time, what the realtime
// lighting holds for that renderer's system: an input, an output or the library's elements.
// Scripts switch it on and step it from renderer to renderer; on its own it steps on every
// cyclePeriod seconds unless frozen. It changes nothing in the lighting.
//
// The view is made on first use, which is the lighting data manager's creation: the script
// entries and the cameras only act on a view that already exists, so one made later would
// never be made at all. It goes with the manager. Main thread only.

#include <cstdint>
#include <vector>

#include "core/hash/hash128.h"

class LightmapAtlasData;
class LightingDataManager;
class Texture2D;

// Whether the debug view may draw at all: a process-wide development switch, on until the host
// turns it off. Cameras draw the view only while it is on and the lighting data manager exists.
bool GIDebugDrawingAllowed();
void SetGIDebugDrawingAllowed(bool allowed);

// A renderer the view can show, with the system of its first tile.
struct GIDebugTarget {
    int32_t instanceId = 0;
    Hash128 systemId;
};

// Every atlas object in order; of an object laid out on a grid, only the grid's first tile's
// first object.
std::vector<GIDebugTarget> BuildDebugTargets(const LightmapAtlasData& atlas);

class GIDebugView {
public:
    // What the view shows.
    enum Mode : int32_t { Albedo = 1, Emission = 2, Output0 = 3, Output1 = 4, Elements = 7 };
    static constexpr int32_t DefaultMode = Output0;
    static constexpr float DefaultCyclePeriod = 2.0f;
    // The share of the screen the texture fills.
    static constexpr float TextureScale = 1.0f;

    static bool Exists();
    // Made on first use (see above).
    static GIDebugView& Get();
    static void Destroy();

    // A change resets the index and forgets the target and the texture; switching on starts the
    // step timer and takes the first target again.
    void SetEnabled(bool on);
    // Moves the index by delta targets, wrapping at both ends.
    void StepSystem(int32_t delta);
    // Moves by delta targets of systems other than the current one; stops after one full cycle
    // that finds none.
    void StepToOtherSystem(int32_t delta);
    void ReleaseTexture();
    // Called by every camera render: steps on when the period is over (unless frozen), builds
    // the texture again when the shown data changed, then draws the target's bounds and, over
    // its texture, the target's layout in the realtime lightmap.
    void DrawForCamera();

    int32_t target = 0;  // the renderer's instance id; 0 for none
    int32_t mode = DefaultMode;
    Hash128 systemId;
    Hash128 textureKey;
    Texture2D* texture = nullptr;
    int32_t filterMode = 0;
    uint8_t enabled = 0;
    uint8_t frozen = 0;
    int32_t currentIndex = 0;
    float cyclePeriod = DefaultCyclePeriod;
    double nextStepTime = 0.0;

private:
    void Select(const std::vector<GIDebugTarget>& targets, int32_t index);
};

// The width x height of what the mode shows of the system; false when the system or its data
// is missing. Mode 0 answers as mode 3; modes other than 0 to 4 and 7 fail.
bool DebugTextureSize(LightingDataManager& manager, const Hash128& systemId, int32_t mode, int32_t& width,
                      int32_t& height);
// A new texture of what the mode shows of the system (of every tile of its grid); null when
// any part is missing.
Texture2D* CreateDebugTexture(LightingDataManager& manager, const Hash128& systemId, int32_t mode);
