#pragma once
// The module classes of a particle system, each with its class name as the name of its
// stored node. Those declared here so far hold only the module base: their settings, kernels
// and stored fields join them one behaviour at a time.

#include "modules/particles/modules/angular_velocity_modules.h"
#include "modules/particles/modules/collision_module.h"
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
#include "modules/particles/modules/trigger_module.h"
#include "modules/particles/modules/velocity_limit_module.h"
#include "modules/particles/modules/velocity_over_lifetime_module.h"
#include "modules/particles/modules/wind_zone_module.h"
