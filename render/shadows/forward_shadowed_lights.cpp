// Shadowed lights of the forward pass and their receiver bounds.

#include "render/shadows/forward_shadowed_lights.h"

#include "render/lighting/active_light.h"
#include "render/lighting/light_shared_data.h"

// The light's shared data must not be null; callers check it first. The entry keeps the light's
// address, not a copy, so the light must stay in place while the entries are used.
void AddShadowedLight(const ActiveLight& light, const Matrix4x4f& worldToView, float shadowDistance,
                      DynamicArray<ForwardShadowEntry>& entries, const AABB& receiver)
{
    // A light that already has an entry skips the distance test: its box just grows.
    for (ForwardShadowEntry& entry : entries) {
        if (entry.light == &light) {
            entry.receiverBounds.EncapsulateAABB(receiver);
            return;
        }
    }
    const LightSharedData& data = *light.sharedData;
    if (!data.Is(LightType::Directional)) {
        const Vector3f position = data.GetPosition();
        const float* m = worldToView.data;
        // View space looks down negative z, so the negated third row of the matrix times the
        // position gives the distance in front of the view. A light 50 deep with range 10 reaches
        // to 40: it is dropped at a shadow distance of 30 and kept at 45. Directional lights skip
        // the test.
        const float depth = -(m[2] * position.x + m[6] * position.y + m[10] * position.z) - m[14];
        if (depth - data.GetEffectiveRange() > shadowDistance)
            return;
    }
    ForwardShadowEntry entry;
    entry.light = &light;
    entry.receiverBounds = MinMaxAABB(receiver.center - receiver.extents, receiver.center + receiver.extents);
    entries.PushBack(entry);
}

void CollectShadowedLights(const int32_t* lightIndices, int32_t count, const ActiveLight* lights, int32_t lightCount,
                           const ActiveLight* mainLight, const Matrix4x4f& worldToView, float shadowDistance,
                           DynamicArray<ForwardShadowEntry>& entries, const AABB& receiver)
{
    for (int32_t k = 0; k < count; ++k) {
        const int32_t index = lightIndices[k];
        if (index < 0 || index >= lightCount)
            continue;
        const ActiveLight& light = lights[index];
        // The null test comes first because the following tests, and AddShadowedLight after them,
        // read through the shared data.
        if (light.sharedData == nullptr || light.sharedData->shadows.shadowType == 0 || light.onScreen == 0 ||
            &light == mainLight)
            continue;
        AddShadowedLight(light, worldToView, shadowDistance, entries, receiver);
    }
}
