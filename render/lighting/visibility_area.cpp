/*
 * Registers the class and resets its fields to the values their member initialisers give.
 */
#include "render/lighting/visibility_area.h"

#include "objects/native_class_registration.h"

void VisibilityArea::RegisterClass() { RegisterNativeClass<VisibilityArea, Component>("VisibilityArea"); }

void VisibilityArea::Reset()
{
    Component::Reset();
    size = Vector3f(1.0f, 1.0f, 1.0f);
    center = Vector3f(0.0f, 0.0f, 0.0f);
    volumeFlag = 1;
}
