/*
 * Picks the description of a built-in unit type, asking only the matching accessor. Mixer,
 * MixPoint and unlisted values give null, so a caller must test the result before using it.
 */
#include "platform/audio/builtin_units.h"

namespace AudioEngine {

const UnitDescription* BuiltInUnitDescription(UnitType type)
{
    switch (type) {
    case UnitType::LowPass: return &LowPassUnitDescription();
    case UnitType::HighPass: return &HighPassUnitDescription();
    case UnitType::Echo: return &EchoUnitDescription();
    case UnitType::Distortion: return &DistortionUnitDescription();
    case UnitType::Chorus: return &ChorusUnitDescription();
    case UnitType::Reverb: return &ReverbUnitDescription();
    case UnitType::Mixer:
    case UnitType::MixPoint: break;
    }
    return nullptr;
}

}  // namespace AudioEngine
