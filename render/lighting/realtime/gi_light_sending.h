#pragma once
// The realtime lights as the library receives them: which lights take part, the description
// of each, and the command that hands it over.

#include <cstdint>
#include <vector>

#include "platform/realtime_gi/realtime_gi_library.h"
#include "render/lighting/light_constants.h"
#include "render/lighting/realtime/lighting_manager_support.h"

class Light;

// The bake bits of a light that only lights in realtime.
constexpr int32_t RealtimeBakeMask = LightConstants::BakeModeDefault;
// The inner cone of a spot light against its outer one (tangent of the half angles).
constexpr float InnerConeFactor = 0.8f;

// The enabled lights of active entities in LightList order whose bake bits (2 for an area
// light, else its bake mode) all lie in the mask, or every such light when takeAll is set.
int32_t CollectGILights(std::vector<Light*>& out, int32_t mask, bool takeAll);
// The light with the instance id when it is loaded and exactly a Light, else null.
Light* FindLightById(int32_t instanceId);

enum class GILightKind : int32_t { Spot = 0, Point = 1, Directional = 2 };

// The description of a light: a spot light fills every field, a point light the first three
// vectors and its range, a directional light the first two vectors.
struct GILightDescription {
    int32_t kind;
    int32_t reserved[3];
    float first[4];   // position (x, y, z, 1), or direction (x, y, z, 0) for a directional light
    float second[4];  // spot: direction (x, y, z, 0); else the colour
    float third[4];   // spot: the colour; directional: (-1 as a word, unset)
    float range;
    float spotAngle;  // radians
    float innerConeAngle;
    const GIFalloffTable* falloff;
};

class SetLightCommand final : public GICommand {
public:
    SetLightCommand(const Hash128& key, const GILightDescription& description, uint8_t directional)
        : description(description), key(key), firstByte(directional)
    {
    }
    bool Run(GIUpdateObject& update) override;

    GILightDescription description;
    Hash128 key;
    uint8_t firstByte;
    uint8_t secondByte = 1;
    int32_t first = 0;
    int32_t second = 1;
};

// The kind of a light type, or false for a type the library does not take (area lights).
bool LightKindOf(int32_t lightType, GILightKind& kind);
// The description of the light, the falloff table given.
GILightDescription DescribeLight(const Light& light, GILightKind kind, const GIFalloffTable* falloff);
