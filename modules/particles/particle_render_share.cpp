/*
 * Gives up one reader's hold on a particle store; when the count reaches zero, it deletes the
 * store and the modules shared with it.
 */
#include "modules/particles/particle_render_share.h"

#include "modules/particles/particle_allocation.h"
#include "modules/particles/particle_data.h"

void ReleaseParticleRenderShare(ParticleRenderShare& share)
{
    // fetch_sub returns the count from before the subtraction, so 1 means this was the last
    // reference.
    if (share.data != nullptr && share.data->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        DeleteParticleObject(share.colorOverLifetime);
        DeleteParticleObject(share.colorBySpeed);
        DeleteParticleObject(share.initial);
        DeleteParticleObject(share.angularVelocityByAge);
        DeleteParticleObject(share.angularVelocityBySpeed);
        DeleteParticleObject(share.sizeByAge);
        DeleteParticleObject(share.sizeBySpeed);
        DeleteParticleObject(share.spriteFrame);
        DeleteParticleObject(share.trail);
        DeleteParticleObject(share.data);
    }
    // Emptying the share makes a second release of it do nothing.
    share = ParticleRenderShare{};
}
