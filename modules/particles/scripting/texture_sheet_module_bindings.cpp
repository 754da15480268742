// The texture-sheet module's settings as scripts read and change them. The cycle count is kept
// as a float: scripts write a whole number, which becomes the nearest float, and read the
// float's whole part back.
#include "modules/particles/modules/texture_sheet_module.h"
#include "modules/particles/scripting/collision_and_output_module_bindings.h"
#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_module_fields.h"
#include "modules/particles/scripting/script_float_to_int.h"

namespace {

// The script side is int32_t and the field a float, so whole numbers past 2^24 lose precision on
// the way through: a script that writes 16777217 reads back 16777216.
struct CycleCountConvert {
    using In = int32_t;
    using Out = int32_t;
    // Any int32_t lies within the float range, so storing needs no clamp; a negative count or 0 is
    // kept as given.
    static void Store(float& field, In value) { field = static_cast<float>(value); }
    // The field can hold a fraction, which reading drops without changing the field: 2.75 reads as
    // 2. The clamp matters at the top: writing 2147483647 stores 2147483648.0, which a bare cast
    // could not turn back into an int32_t.
    static Out Load(const float& field) { return ScriptNumbers::TruncateToInt32(field); }
};

using CycleCount = ParticleField<&ParticleSystem::spriteFrame, &ParticleTextureSheet::cycleCount, CycleCountConvert>;
using Sheet = ParticleModuleFields<&ParticleSystem::spriteFrame>;

// CycleCount is bound through its own converter because its script type and field type differ in
// kind.
const NativeCallBinding Calls[] = {
    PARTICLE_PROPERTY("TextureSheetEnabled", Sheet::Flag<&ParticleTextureSheet::enabled>),
    PARTICLE_PROPERTY("TextureSheetTilesX", Sheet::Plain<&ParticleTextureSheet::tilesX>),
    PARTICLE_PROPERTY("TextureSheetTilesY", Sheet::Plain<&ParticleTextureSheet::tilesY>),
    PARTICLE_PROPERTY("TextureSheetAnimationMode", Sheet::Plain<&ParticleTextureSheet::animationMode>),
    PARTICLE_PROPERTY("TextureSheetRandomRow", Sheet::Flag<&ParticleTextureSheet::randomRow>),
    PARTICLE_PROPERTY("TextureSheetFrameOverTimeScalar",
                      Sheet::Scalar<&ParticleTextureSheet::frameOverTime>),
    PARTICLE_PROPERTY("TextureSheetStartFrameScalar",
                      Sheet::Scalar<&ParticleTextureSheet::startFrame>),
    PARTICLE_PROPERTY("TextureSheetCycleCount", CycleCount),
    PARTICLE_PROPERTY("TextureSheetRowIndex", Sheet::Plain<&ParticleTextureSheet::rowIndex>),
    PARTICLE_PROPERTY("TextureSheetUvChannelMask", Sheet::Plain<&ParticleTextureSheet::uvChannelMask>),
    PARTICLE_PROPERTY("TextureSheetFlipU", Sheet::Plain<&ParticleTextureSheet::flipU>),
    PARTICLE_PROPERTY("TextureSheetFlipV", Sheet::Plain<&ParticleTextureSheet::flipV>),
};

}  // namespace

// The span points into the static table, so it stays valid after the call.
std::span<const NativeCallBinding> CollisionAndOutputModuleBindings::TextureSheet() { return Calls; }
