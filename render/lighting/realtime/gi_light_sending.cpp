/*
 * Keeps the library's realtime lights in step with the scene. UpdateLights collects the lights
 * that qualify, computes a key for each and compares the list with sentLights, the record of those
 * handled before. Keys that vanished are removed from the backend; new ones go through SendLight,
 * which turns the light into a description and delivers it as a SetLightCommand. A light whose key
 * changes is therefore removed under the old key and sent again under the new one.
 */
#include "render/lighting/realtime/gi_light_sending.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "math/color_space.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "render/lighting/light.h"
#include "render/lighting/light_list.h"
#include "render/lighting/light_shared_data.h"
#include "render/lighting/realtime/gi_content_keys.h"
#include "render/lighting/realtime/lighting_data_manager.h"

namespace {

// The bake bits of an area light.
constexpr int32_t AreaBakeBits = LightConstants::BakeModeBakedA;
// The vector a description's vectors hold before they are filled.
constexpr float DefaultLightVector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
// The third vector's first word of a directional light.
constexpr int32_t DirectionalMarker = -1;

// A full turn is 2 pi: 90 degrees give about 1.571.
float Radians(float degrees) { return degrees / 360.0f * 2.0f * std::numbers::pi_v<float>; }

void Store(float (&vector)[4], float x, float y, float z, float w)
{
    vector[0] = x;
    vector[1] = y;
    vector[2] = z;
    vector[3] = w;
}

}  // namespace

// Appends to out without clearing it; the result counts the lights added by this call.
int32_t CollectGILights(std::vector<Light*>& out, int32_t mask, bool takeAll)
{
    int32_t count = 0;
    LightList::ForEach([&](Light& light) {
        const Entity* entity = light.GetEntity();
        const LightSharedData* data = light.GetSharedData();
        if (!light.IsEnabled() || entity == nullptr || !const_cast<Entity*>(entity)->IsActive() || data == nullptr)
            return;
        const int32_t bits = data->type == int32_t(LightType::Area) ? AreaBakeBits : data->bakeMode;
        // Each bit of the light has to be in the mask: against mask 4, bits 4 pass and bits 6
        // fail, while bits 0 pass any mask.
        if (!takeAll && (mask & bits) != bits)
            return;
        out.push_back(&light);
        ++count;
    });
    return count;
}

Light* FindLightById(int32_t instanceId)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    NativeObject* object = map != nullptr && instanceId != 0 ? map->Find(instanceId) : nullptr;
    return object != nullptr && object->GetClassIndex() == uint32_t(Light::typeRecord.classIndex) ? static_cast<Light*>(object)
                                                                                                 : nullptr;
}

// The kind is written only on success, so a caller must not read it after false.
bool LightKindOf(int32_t lightType, GILightKind& kind)
{
    switch (LightType(lightType)) {
    case LightType::Spot: kind = GILightKind::Spot; return true;
    case LightType::Point: kind = GILightKind::Point; return true;
    case LightType::Directional: kind = GILightKind::Directional; return true;
    case LightType::Area: return false;
    }
    return false;
}

// The light must have shared data, which is dereferenced unchecked here; SendLight tests it first.
// Fields that a kind does not fill stay zero, and its falloff null.
GILightDescription DescribeLight(const Light& light, GILightKind kind, const GIFalloffTable* falloff)
{
    GILightDescription description{};
    description.kind = int32_t(kind);
    std::copy(DefaultLightVector, DefaultLightVector + 4, description.first);
    std::copy(DefaultLightVector, DefaultLightVector + 4, description.second);
    std::copy(DefaultLightVector, DefaultLightVector + 4, description.third);
    const LightSharedData& data = *light.GetSharedData();
    const Matrix4x4f& toWorld = data.lightToWorld;
    const float scale = data.intensity * light.auxiliaryScale;
    // The scale is applied before the conversion to linear, so doubling the intensity does not
    // simply double the result. Alpha is scaled but not converted.
    float colour[4] = {GammaToLinear(data.color.r * scale), GammaToLinear(data.color.g * scale),
                       GammaToLinear(data.color.b * scale), data.color.a * scale};
    // The light's forward axis: its rotation applied to (0, 0, 1).
    const float direction[3] = {toWorld.Get(0, 2), toWorld.Get(1, 2), toWorld.Get(2, 2)};
    switch (kind) {
    case GILightKind::Spot:
        Store(description.first, toWorld.Get(0, 3), toWorld.Get(1, 3), toWorld.Get(2, 3), 1.0f);
        Store(description.second, direction[0], direction[1], direction[2], 0.0f);
        std::copy(colour, colour + 4, description.third);
        description.range = data.range;
        description.spotAngle = Radians(data.spotAngle);
        // The factor acts on the tangent of the half angle, not on the angle: a 90 degree cone has
        // tangent 1, the inner one 0.8, which is a half angle of about 38.7 degrees and a cone of
        // about 1.35 radians.
        description.innerConeAngle = 2.0f * std::atan(std::tan(Radians(data.spotAngle * 0.5f)) * InnerConeFactor);
        description.falloff = falloff;
        break;
    case GILightKind::Point:
        Store(description.first, toWorld.Get(0, 3), toWorld.Get(1, 3), toWorld.Get(2, 3), 1.0f);
        std::copy(colour, colour + 4, description.second);
        description.range = data.range;
        description.falloff = falloff;
        break;
    case GILightKind::Directional:
        Store(description.first, direction[0], direction[1], direction[2], 0.0f);
        std::copy(colour, colour + 4, description.second);
        // The bits are copied as they are; an assignment would convert the value to -1.0f, a
        // different pattern.
        std::memcpy(&description.third[0], &DirectionalMarker, sizeof(DirectionalMarker));
        break;
    }
    return description;
}

bool SetLightCommand::Run(GIUpdateObject& update)
{
    // The block points at this command's own description, so the command has to stay alive while
    // SetLight runs.
    update.SetLight(GILightBlock{key, &description, first, second, firstByte, secondByte});
    return true;
}

// ===== The manager's per-frame step =========================================================

const GIFalloffTable* LightingDataManager::GetFalloffTable()
{
    // Made at the first need and then shared by the lights sent later.
    if (falloffTable == nullptr)
        falloffTable = CreateFalloffTable();
    return falloffTable;
}

void LightingDataManager::UpdateLights()
{
    if (backend == nullptr)
        return;
    std::vector<Light*> lights;
    CollectGILights(lights, RealtimeBakeMask, false);
    SortedHashVector<HashKeyPayload> wanted(MemoryLabel::LabelTempThread);
    // Going through uint32_t keeps a negative id from filling the upper half: -2 is stored as
    // 0xFFFFFFFE and turns back into -2 below.
    for (Light* light : lights)
        wanted.Append(HashKeyPayload{ComputeLightKey(*light), uint64_t(uint32_t(light->GetInstanceId()))});
    SortedHashDifference<HashKeyPayload> difference;
    if (sentLights.Difference(wanted, difference) == 0)
        return;
    std::vector<Hash128> removed;
    removed.reserve(difference.removed.Size());
    for (const HashKeyPayload& element : difference.removed) {
        backend->RemoveLight(element.key);
        removed.push_back(element.key);
    }
    if (!removed.empty())
        sentLights.RemoveKeys(removed.data(), uint32_t(removed.size()));
    for (const Hash128& key : difference.added) {
        // The added keys come from wanted, so the lookup finds its element. The key is recorded
        // whether or not SendLight takes the light, so one that is turned down is not tried again
        // while its key stays the same.
        const HashKeyPayload* element = wanted.Find(key);
        sentLights.Append(*element);
        if (Light* light = FindLightById(int32_t(uint32_t(element->payload))))
            SendLight(key, *light);
    }
}

bool LightingDataManager::SendLight(const Hash128& key, const Light& light)
{
    GILightKind kind;
    if (backend == nullptr || light.GetSharedData() == nullptr || !LightKindOf(light.GetSharedData()->type, kind))
        return false;
    // A light that bounces nothing is not sent.
    if (light.auxiliaryScale == 0.0f)
        return false;
    const SetLightCommand command(key, DescribeLight(light, kind, GetFalloffTable()),
                                  kind == GILightKind::Directional ? 1 : 0);
    return DeliverCommand(backend->UpdateObject(), command);
}
