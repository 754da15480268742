/*
 * Decides the fate of a new shape pair from the shapes' attributes and filter words alone,
 * cheapest shared state first: layer matrix, then ignore lists, then the disabled bit.
 */
#include "modules/physics3d/physics_filter_shader.h"

#include "modules/physics3d/physics_constants.h"
#include "modules/physics3d/physics_manager.h"

uint32_t PhysicsFilterShader(uint32_t attributes0, const PhysicsSdk::FilterData& filter0, uint32_t attributes1,
                             const PhysicsSdk::FilterData& filter1, uint32_t& pairFlags)
{
    const PhysicsManager* manager = PhysicsManager::Get();
    const int32_t layer0 = static_cast<int32_t>(filter0.word0 & 0xFFu);
    const int32_t layer1 = static_cast<int32_t>(filter1.word0 & 0xFFu);
    // The range test comes first because GetIgnoreLayerCollision reports an error for layers above
    // 31.
    if (manager != nullptr && layer0 < Physics3DConstants::LayerCount && layer1 < Physics3DConstants::LayerCount &&
        manager->GetIgnoreLayerCollision(layer0, layer1))
        return PhysicsSdk::FilterSuppress;
    if (PhysicsManager::IsPairIgnored(filter0, filter1))
        return PhysicsSdk::FilterSuppress;
    if (((filter0.word2 | filter1.word2) & Physics3DConstants::FilterCollisionsDisabled) != 0)
        return PhysicsSdk::FilterSuppress;

    uint32_t flags = (filter0.word0 >> 8) | (filter1.word0 >> 8);
    const bool trigger = ((attributes0 | attributes1) & PhysicsSdk::FilterAttributeTrigger) != 0;
    flags |= trigger ? PairFlags::Trigger : PairFlags::Contact;
    const uint32_t w2a = filter0.word2;
    const uint32_t w2b = filter1.word2;
    // Shifting right by 2 lines each continuous bit up with the actor-kind bit it applies to:
    // words 6 and 1 give (6 >> 2) & 1 = 1, while 6 and 2 give 0.
    if (((((w2a >> 2) & w2b) | ((w2b >> 2) & w2a)) & 0x3FF3u) != 0)
        flags |= PairFlags::Continuous;
    pairFlags = flags;
    return PhysicsSdk::FilterKeep;
}
