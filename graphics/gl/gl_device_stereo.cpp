/*
 * Works out which eye the next draws go to from the per-eye switch and the eye mask, and looks up
 * that eye's viewport.
 */
#include "graphics/gl/gl_device_stereo.h"

void GLDeviceStereo::SetEyeViewport(int32_t eye, const RectInt& rect)
{
    if (eye != 0 && eye != 1)
        return;
    viewports[eye] = rect;
    hasViewport[eye] = true;
}

int32_t GLDeviceStereo::SelectedEye() const
{
    if (!perEye)
        return -1;
    if (eyeMask == 1u)
        return 0;
    if (eyeMask == 2u)
        return 1;
    // Mask 3 (both eyes) and mask 0 both end here.
    return -1;
}

bool GLDeviceStereo::SelectedViewport(RectInt& out) const
{
    const int32_t eye = SelectedEye();
    if (eye < 0 || !hasViewport[eye])
        return false;
    out = viewports[eye];
    return true;
}
