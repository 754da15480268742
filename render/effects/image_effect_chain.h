#pragma once
// ImageEffectChain: the image effects of one camera, components that process the rendered
// picture by a callback with a source and a destination texture. Opaque effects run after the
// opaque geometry, final effects at the end of the camera's render; each list stays in the
// order of its components on their entity (equal places in the order they were added). For a
// render the chain holds two full-screen temporaries from the temporary pool (A with depth, B
// without), and a run walks one list as a ping-pong of pool temporaries from the camera's
// picture into the camera's real target, giving back every temporary it took.
//
// Three class-wide values describe the effect that is running (its source, its destination and
// whether its callback is inside): GetTargetSurfaces reads them so that an effect drawing into
// a destination of its source's size keeps the depth the camera rendered into the source.
//
// Main thread, like the cameras; the class-wide values are written only by the thread that runs
// effects.

#include <atomic>
#include <cstdint>
#include <vector>

#include "scripting/render_behaviour_slots.h"

class GlobalShaderProperties;
class NativeObject;
class RenderTexture;

struct ImageEffectEntry {
    // Owned by its entity; the chain only calls it.
    NativeObject* component = nullptr;
    ImageEffectRecord::Callback callback = nullptr;
    // Later temporaries of the run use the low-range format.
    uint8_t convertsToLdr = 0;
    // 1: in the opaque list; 0: in the final list.
    uint8_t opaque = 0;
};

// The name every effect temporary carries.
inline constexpr const char* ImageEffectTargetName = "ImageEffects Temp";

class ImageEffectChain {
public:
    ImageEffectChain() = default;
    ~ImageEffectChain();
    ImageEffectChain(const ImageEffectChain&) = delete;
    ImageEffectChain& operator=(const ImageEffectChain&) = delete;

    // Any entry of the same component and callback leaves both lists first.
    void Add(const ImageEffectEntry& entry);
    void Remove(NativeObject* component, ImageEffectRecord::Callback callback);
    const std::vector<ImageEffectEntry>& GetOpaqueList() const { return opaqueList; }
    const std::vector<ImageEffectEntry>& GetFinalList() const { return finalList; }
    bool IsEmpty() const { return opaqueList.empty() && finalList.empty(); }

    // The two temporaries of a camera render, unless both lists are empty and force is clear.
    // Without render-texture support: one error per process run, and nothing.
    void PrepareTargets(bool force, bool highRange, int32_t antiAliasing);
    // The temporary the camera renders into: A when the opaque list is empty, when the final
    // list is empty and finalPass is clear, or when afterOpaque is set and finalPass clear;
    // else B.
    RenderTexture* GetSource(bool finalPass, bool afterOpaque) const;
    RenderTexture* GetTemporaryA() const;
    RenderTexture* GetTemporaryB() const;
    // The active target when the last run began, then the target the last run wrote to.
    RenderTexture* GetLastDestination() const;
    // Runs the opaque list (opaquePhase) or the final one into destination (null: the back
    // buffer). keepCopy: the picture must reach destination even without effects (the final
    // phase then blits it); finalPending: final effects still follow this opaque phase. After
    // the final phase both temporaries go back to the pool.
    void Run(GlobalShaderProperties& globals, RenderTexture* destination, bool keepCopy, bool opaquePhase,
             bool finalPending, bool highRange);
    // A low-range replacement for old (null for null), which goes back to the pool; A or B
    // takes the replacement when old was it.
    RenderTexture* RecreateLowRangeTemporary(RenderTexture* old);
    // Both temporaries back to the pool.
    void ReleaseTemporaries();

    // The effect running now (null, null, false between effects).
    static RenderTexture* GetCurrentSource() { return currentSource; }
    static RenderTexture* GetCurrentDestination() { return currentDestination; }
    static bool IsInsideEffect() { return insideEffect != 0; }
    // Tests only: lets the next missing-support report through again.
    static void ForgetReportedMissingSupport() { reportedMissingSupport.store(false); }

private:
    RenderTexture* TakeTemporary(int32_t depthFormat, bool highRange, int32_t antiAliasing) const;
    void ReleaseIfTaken(RenderTexture* texture, std::vector<int32_t>& taken);

    std::vector<ImageEffectEntry> opaqueList;
    std::vector<ImageEffectEntry> finalList;
    // Instance ids, so that a temporary the pool destroyed meanwhile reads as none.
    int32_t temporaryA = 0;
    int32_t temporaryB = 0;
    int32_t lastDestination = 0;

    static inline RenderTexture* currentSource = nullptr;
    static inline RenderTexture* currentDestination = nullptr;
    static inline uint8_t insideEffect = 0;
    static inline std::atomic<bool> reportedMissingSupport{false};
};
