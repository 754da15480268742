#pragma once
// ParticleLightModule: a share of the particles carries a real-time light. Each chosen
// particle gets its own copy of a template light's shared data, placed at the particle and
// coloured, dimmed and sized from it every update; cameras collect the copies through the
// light-culling callback, culled and limited in number.
//
// Ownership: the module owns its PooledLights. They move between two circular lists (active
// ones oldest first, idle ones) and are never freed before the module goes; a camera that
// holds one holds a reference of its own, so the module drops its reference when it goes and
// the last holder frees the block.
//
// Threads: Update runs in the system's update job and is then the only writer of the lists;
// Prepare, ReleaseTemplate, SubmitLights and ReturnAllLights run on the main thread outside
// the jobs. Reference counts change atomically.
//
// Stored form: the module base, spawnRatio, templateLight, the four option bytes (together
// one 4-byte unit, no alignment), rangeCurve, intensityCurve, lightLimit.

#include <cstddef>
#include <cstdint>

#include "core/base/list_node.h"
#include "math/random.h"
#include "modules/particles/min_max_curve.h"
#include "modules/particles/modules/particle_module.h"
#include "objects/object_ref.h"
#include "render/lighting/light_shared_data.h"

class ActiveLightList;
class ParticlePropertyAccessor;
class Camera;
class ParticleData;
class ParticleSystem;
class ParticleSystemState;
struct CameraLightParams;
struct MainModule;

// The floor of the system scale and the shortest velocity that orients a light.
inline constexpr float K_LIGHT_EPS = 1.0e-5f;
// The direction of an oriented light on a particle at rest, and the up of its rotation.
inline constexpr float K_DEFAULT_DIRECTION[3] = {0.0f, 0.0f, 1.0f};
inline constexpr float K_UP[3] = {0.0f, 1.0f, 0.0f};

// A pooled copy of the template's light data with the node of the module's lists.
class PooledLight final : public LightSharedData {
public:
    explicit PooledLight(const LightSharedData& source) : LightSharedData(source) { link.owner = this; }
    static PooledLight* FromNode(ListNode* node) { return reinterpret_cast<Link*>(node)->owner; }

    // The node first, so that a list node leads back to its light.
    struct Link {
        ListNode node;
        PooledLight* owner = nullptr;
    };
    static_assert(offsetof(Link, node) == 0);
    Link link;
};

struct ParticleLightModule : ParticleModule {
    static constexpr const char* TypeName = "ParticleLightModule";
    static constexpr int32_t DefaultLightLimit = 20;
    static constexpr uint32_t RangeSeedOffset = 0xAAA0982Au;
    static constexpr uint32_t IntensitySeedOffset = 0x5B5B290Au;

    ParticleLightModule();
    ~ParticleLightModule();
    // Copies carry the settings only: each module keeps its own pool.
    ParticleLightModule(const ParticleLightModule& other);
    ParticleLightModule& operator=(const ParticleLightModule& other);

    float spawnRatio = 0.0f;
    ObjectRef templateLight;
    uint8_t randomSelection = 1;
    uint8_t colorFromParticle = 1;
    uint8_t rangeFromSize = 1;
    uint8_t intensityFromAlpha = 1;
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    int32_t lightLimit = DefaultLightLimit;

    RandomState selectionRandom{};
    float selectionAccumulator = 0.0f;
    ListNode activeLights;
    ListNode freeLights;
    int32_t templateId = 0;
    // The template's values every light on the active list was last written with. While the
    // template keeps them, a reused light is given only what follows the particle: its
    // matrices (for a point light only their translations), colour, intensity and range.
    struct TemplateFields {
        int32_t type = 0;
        uint32_t cullingMask = 0;
        float spotAngle = 0.0f;
        LightShadowSettings shadows;
        int32_t cookieId = 0;
        uint8_t drawHalo = 0;

        static TemplateFields Of(const LightSharedData& light);
        // Writes the fields listed here from the template into a pooled light.
        static void CopyTemplate(const LightSharedData& source, PooledLight& light);
        bool operator==(const TemplateFields& other) const;
    };
    TemplateFields activeWrittenWith;
    bool activeWrittenValid = false;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        visitor.Float("spawnRatio", spawnRatio);
        visitor.Ref("templateLight", "ObjectRef<Light>", templateLight);
        visitor.Bool("randomSelection", randomSelection);
        visitor.Bool("colorFromParticle", colorFromParticle);
        visitor.Bool("rangeFromSize", rangeFromSize);
        visitor.Bool("intensityFromAlpha", intensityFromAlpha);
        visitor.Record("rangeCurve", rangeCurve);
        visitor.Record("intensityCurve", intensityCurve);
        visitor.Int32("lightLimit", lightLimit);
    }
    void AfterRead() { AfterTransfer(); }
    // spawnRatio within [0, 1] (NaN as 0), curve scalars not negative, lightLimit not negative.
    void AfterTransfer();

    void SeedRandom(const MainModule& main);
    // Decides which of the particles from `first` to the store's count own a light; n is the
    // number of new particles among them (the rest fill the last group of four).
    void MarkNewParticles(ParticleData& data, uint32_t first, uint32_t n);
    // The same for the particles from `first` below `end` only.
    void MarkNewParticles(ParticleData& data, uint32_t first, uint32_t n, uint32_t end);
    // Main thread: holds the template's data for the update; a changed template returns
    // every light.
    void Prepare(ParticleSystemState& state);
    static void ReleaseTemplate(ParticleSystemState& state);
    // Pass-2 kernel: one pooled light on every marked particle.
    void Update(const MainModule& main, const ParticleSystemState& state, const ParticleData& data,
                const ParticleSystem& system);
    void ReturnAllLights();
    void DestroyAllLights();
    // Hands a camera the visible lights of the requested type, oldest first, at most
    // lightLimit (0: all); answers how many.
    uint32_t SubmitLights(const CameraLightParams& params, Camera& camera, ActiveLightList& lights, int32_t& counter,
                          int32_t type);

    // 0 spawnRatio, 1..4 the four options, 5 and 6 the curve scalars.
    static constexpr int32_t PropertyCount = 7;
    static ParticlePropertyAccessor& PropertyAccessor();

    uint32_t ActiveCount() const;
    uint32_t FreeCount() const;

private:
    // A light off the free list, or a new one copied from the template; null when memory
    // runs out.
    PooledLight* TakeLight(const LightSharedData& source);
    void CopyAssign(const ParticleLightModule& other);
};
