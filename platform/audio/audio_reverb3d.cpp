/*
 * Holds the settings of one reverb sphere and turns a listener point into a weight from 0 to 1.
 * The setters only store values; System::UpdateReverbs reads them, so a change takes effect with
 * the next System::Update. Release hands the object to its system, which deletes it, so the
 * pointer must not be used afterwards.
 */
#include "platform/audio/audio_reverb3d.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_system.h"

namespace AudioEngine {

int32_t Reverb3D::Set3DAttributes(const float* at, float minimum, float maximum)
{
    // The finite checks also catch NaN, which the comparison with zero would let through.
    // Everything is checked before the first write, so a refused call changes nothing.
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || minimum < 0.0f)
        return Result::InvalidParameter;
    if (at != nullptr) {
        if (!std::isfinite(at[0]) || !std::isfinite(at[1]) || !std::isfinite(at[2]))
            return Result::InvalidParameter;
        std::copy(at, at + 3, position);
    }
    minimumDistance = minimum;
    maximumDistance = std::max(maximum, minimum);
    return Result::Ok;
}

int32_t Reverb3D::Get3DAttributes(float* at, float* minimum, float* maximum) const
{
    if (at != nullptr)
        std::copy(position, position + 3, at);
    if (minimum != nullptr)
        *minimum = minimumDistance;
    if (maximum != nullptr)
        *maximum = maximumDistance;
    return Result::Ok;
}

int32_t Reverb3D::SetProperties(const ReverbProperties* value)
{
    if (value == nullptr)
        return Result::InvalidParameter;
    properties = *value;
    return Result::Ok;
}

int32_t Reverb3D::GetProperties(ReverbProperties* value) const
{
    if (value == nullptr)
        return Result::InvalidParameter;
    *value = properties;
    return Result::Ok;
}

int32_t Reverb3D::SetActive(bool value)
{
    active = value;
    return Result::Ok;
}

int32_t Reverb3D::GetActive(bool* value) const
{
    if (value == nullptr)
        return Result::InvalidParameter;
    *value = active;
    return Result::Ok;
}

int32_t Reverb3D::Release() { return system->ReleaseReverb3D(this); }

float Reverb3D::WeightAt(const float* point) const
{
    if (!active)
        return 0.0f;
    const float dx = point[0] - position[0], dy = point[1] - position[1], dz = point[2] - position[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance <= minimumDistance)
        return 1.0f;
    if (distance >= maximumDistance)
        return 0.0f;
    // WeightAt gets here only with the distance strictly between the two, so the divisor is above
    // zero even though both may be equal. With 10 and 30, a distance of 15 gives 15 / 20 = 0.75.
    return (maximumDistance - distance) / (maximumDistance - minimumDistance);
}

}  // namespace AudioEngine
