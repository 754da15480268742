#pragma once
// Internal to the OpenGL back end: the device's stereo eye state. While per-eye rendering is
// on and the eye mask selects one eye, draws go to that eye: through its per-eye view and
// device projection (the stereo matrices every device keeps), and into its viewport when one
// was given for it. With both eyes selected, or outside per-eye rendering, draws are mono.
// Pure state: the device applies what it answers.

#include <cstdint>

#include "graphics/graphics_device_types.h"

class GLDeviceStereo {
public:
    static constexpr uint32_t BothEyes = 3;

    void SetEyeMask(uint32_t mask) { eyeMask = mask; }
    uint32_t GetEyeMask() const { return eyeMask; }
    void SetPerEyeRendering(bool on) { perEye = on; }
    bool IsPerEyeRendering() const { return perEye; }
    // Eyes other than 0 and 1 are ignored.
    void SetEyeViewport(int32_t eye, const RectInt& rect);
    // The eye the next draws go to, or -1 for mono draws.
    int32_t SelectedEye() const;
    // The selected eye's viewport; false when no eye is selected or it has none.
    bool SelectedViewport(RectInt& out) const;

private:
    uint32_t eyeMask = BothEyes;
    bool perEye = false;
    RectInt viewports[2] = {};
    bool hasViewport[2] = {false, false};
};
