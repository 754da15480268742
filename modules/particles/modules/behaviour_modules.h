#pragma once
// The module classes of a particle system, each with its class name as the name of its
// stored node. Those declared here so far hold only the module base: their settings, kernels
// and stored fields join them one behaviour at a time.

#include "modules/particles/modules/angular_velocity_modules.h"
#include "modules/particles/modules/color_by_speed_module.h"
#include "modules/particles/modules/color_over_lifetime_module.h"
#include "modules/particles/modules/curl_noise_module.h"
#include "modules/particles/modules/emission_module.h"
#include "modules/particles/modules/force_module.h"
#include "modules/particles/modules/inherit_velocity_module.h"
#include "modules/particles/modules/initial_module.h"
#include "modules/particles/modules/particle_light_module.h"
#include "modules/particles/modules/particle_module.h"
#include "modules/particles/modules/shape_module.h"
#include "modules/particles/modules/size_by_speed_module.h"
#include "modules/particles/modules/size_over_lifetime_module.h"
#include "modules/particles/modules/sub_emitter_module.h"
#include "modules/particles/modules/texture_sheet_module.h"
#include "modules/particles/modules/trails_module.h"
#include "modules/particles/modules/velocity_limit_module.h"
#include "modules/particles/modules/velocity_over_lifetime_module.h"
#include "modules/particles/modules/wind_zone_module.h"

// Collision with planes or the physics world. Only the settings the manager's budget and
// batching read exist so far; they are not stored yet.
struct ParticleCollision : ParticleModule {
    static constexpr const char* TypeName = "ParticleCollision";
    static constexpr int32_t PlanesType = 0;
    static constexpr int32_t WorldType = 1;

    int32_t collisionType = PlanesType;
    int32_t quality = 0;
    uint8_t sendCollisionEvents = 0;

    bool CollidesWithWorld() const { return IsEnabled() && collisionType == WorldType; }
};

// Particles inside or outside trigger volumes. Only the per-kind actions the event reads
// exist so far; they are not stored yet.
struct ParticleTrigger : ParticleModule {
    static constexpr const char* TypeName = "ParticleTrigger";
    static constexpr uint32_t KindCount = 4;
    // The action that keeps a kind's list for scripts to read.
    static constexpr int32_t CallbackAction = 2;

    int32_t actions[KindCount] = {0, 0, 0, 0};

    bool ScriptsRead(uint32_t kind) const { return kind < KindCount && actions[kind] == CallbackAction; }
};
