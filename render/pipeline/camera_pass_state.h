#pragma once
// CameraPassState: what the passes of one camera's render share. Its 16 target slots hold the
// temporary render textures the passes make (geometry buffers, the light buffer, the motion
// target...), found again by slot number by later passes and by command buffers, and given
// back to the temporary pool together when the render ends (ReleaseTargets). Slot 1 always
// answers the render target active on the device, whatever it holds.
//
// The slots keep instance ids rather than pointers: a texture destroyed while a slot names it
// (the pool let go of it, a script destroyed it) reads as none instead of dangling. Main
// thread.

#include <cstdint>

class RenderTexture;

class CameraPassState {
public:
    static constexpr int32_t TargetCount = 16;
    // The slot that reads the device's active render target.
    static constexpr int32_t ActiveTargetSlot = 1;

    // Slots outside 0..15 are ignored.
    void SetTarget(int32_t slot, RenderTexture* texture);
    // Null for an empty slot, a slot outside 0..15 or a texture no longer alive; slot 1 the
    // active colour target's render texture (null for the back buffer).
    RenderTexture* GetTarget(int32_t slot) const;
    // Every texture still named by a slot goes back to the temporary pool, and every slot
    // empties.
    void ReleaseTargets();

private:
    int32_t targetIds[TargetCount] = {};
};
