/*
 * Reads and writes one float in a renderer's line parameters, reached through the slot function
 * given at construction, so the same code serves different renderer classes.
 */
#include "render/polyline_width_binding.h"

#include "core/hash/crc32.h"
#include "math/curves/line_parameters.h"

bool PolylineWidthBinding::BindByName(const CoreString& attributeName, uint8_t flags, AnimationBindingRecord& record)
{
    (void)flags;
    record.attributeHash = Crc32OfCString(attributeName.c_str());
    return true;
}

int32_t PolylineWidthBinding::GetValueType(NativeObject* target, const AnimationBindingRecord& record,
                                           int32_t& bindingIndex)
{
    (void)target;
    if (record.isObjectRefCurve != 0)
        return BindingValueTypeRefused;
    bindingIndex = 0;
    return BindingValueTypeFloat;
}

float PolylineWidthBinding::GetValue(const BoundProperty& property)
{
    return (*parameterSlot(property.target))->widthMultiplier;
}

void PolylineWidthBinding::SetValue(const BoundProperty& property, float value)
{
    // The slot is the address of the object's own reference, so the block that Unshare returns can
    // be stored back before the multiplier is written into it.
    LineParameters** slot = parameterSlot(property.target);
    *slot = LineParameters::Unshare(*slot);
    (*slot)->widthMultiplier = value;
}
