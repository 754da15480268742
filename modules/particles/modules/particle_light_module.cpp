/*
 * Gives a share of the particles a light of their own, modelled on a template light.
 * MarkNewParticles decides for new particles and stores the answer in the light bits, Prepare
 * holds the template's shared data in the system state, Update fills one pooled light per marked
 * particle, and SubmitLights hands those in a camera's view to its light list. Prepare has to come
 * before Update, which sends the lights back to the pool when no template data is held. The lights
 * move between two linked lists, active and free, so that their memory is reused.
 */
#include "modules/particles/modules/particle_light_module.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <xmmintrin.h>

#include "math/quaternion.h"
#include "modules/particles/modules/color_by_speed_module.h"
#include "modules/particles/modules/color_over_lifetime_module.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/particle_system_state.h"
#include "modules/particles/render/particle_renderer.h"
#include "objects/entity.h"
#include "objects/native_object.h"
#include "render/camera/camera.h"
#include "render/lighting/active_light.h"
#include "render/lighting/light.h"

namespace {
Light* ResolveLight(const ObjectRef& reference)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(Light::typeRecord) ? static_cast<Light*>(object) : nullptr;
}

// Eval4 works on four lanes at once; all of them get the same input and the first result is taken.
// The array is aligned because _mm_store_ps requires a 16-byte boundary.
float EvalLane0(MinMaxCurve& curve, float age, float random)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, curve.Eval4(_mm_set1_ps(age), _mm_set1_ps(random)));
    return lanes[0];
}

// With w = 1 the matrix's translation is added, as for positions; with w = 0 it drops out, as for
// directions.
Vector3f Transform3(const Matrix4x4f& m, const Vector3f& v, float w)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z + m.Get(0, 3) * w,
                    m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z + m.Get(1, 3) * w,
                    m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z + m.Get(2, 3) * w);
}

constexpr uint32_t LightPrefetchDistance = 4;

// byte / 255 for every byte, divided when the program is compiled: the same values as the
// division at run time, without its latency in the loop.
struct ByteUnitTable {
    float values[256];
    constexpr ByteUnitTable() : values()
    {
        for (int i = 0; i < 256; ++i)
            values[i] = float(i) / 255.0f;
    }
};
constexpr ByteUnitTable ByteUnits;

// Leaves the other 13 elements alone, so the matrix must already be a pure translation. Elements
// 12 to 14 are the translation of a column-major matrix.
void SetTranslationOnly(Matrix4x4f& m, float x, float y, float z)
{
    m.data[12] = x;
    m.data[13] = y;
    m.data[14] = z;
}

// A pure translation, written in place: the update places every point light with two of
// these, and the out-of-line set-up through the identity took a fifth of its time.
void SetTranslation(Matrix4x4f& m, float x, float y, float z)
{
    static constexpr float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m.data, Identity, sizeof(Identity));
    m.data[12] = x;
    m.data[13] = y;
    m.data[14] = z;
}

uint32_t CountList(const ListNode& head)
{
    uint32_t count = 0;
    for (const ListNode* node = head.Next(); node != &head; node = node->Next())
        ++count;
    return count;
}
}  // namespace

// ---- Construction and copies ---------------------------------------------------------------

ParticleLightModule::ParticleLightModule()
{
    // The loops over these lists end on meeting the head again, so an empty head has to be linked
    // to itself before any other use.
    activeLights.InitEmptyHead();
    freeLights.InitEmptyHead();
    Random::InitState(selectionRandom, 0);
}

ParticleLightModule::~ParticleLightModule() { DestroyAllLights(); }

ParticleLightModule::ParticleLightModule(const ParticleLightModule& other) : ParticleModule(other)
{
    // The copy starts with an empty pool, since each module releases the lights on its own lists.
    // The selection state is copied as well, unlike in operator=, so the copy goes on choosing
    // from the same point as its source.
    activeLights.InitEmptyHead();
    freeLights.InitEmptyHead();
    CopyAssign(other);
    selectionRandom = other.selectionRandom;
    selectionAccumulator = other.selectionAccumulator;
}

// Assignment keeps this module's own pool, selection generator and accumulator; only the settings
// change. If the template changes with them, the next Prepare notices the new id.
ParticleLightModule& ParticleLightModule::operator=(const ParticleLightModule& other)
{
    if (this != &other) {
        ParticleModule::operator=(other);
        CopyAssign(other);
    }
    return *this;
}

void ParticleLightModule::CopyAssign(const ParticleLightModule& other)
{
    spawnRatio = other.spawnRatio;
    templateLight = other.templateLight;
    randomSelection = other.randomSelection;
    colorFromParticle = other.colorFromParticle;
    rangeFromSize = other.rangeFromSize;
    intensityFromAlpha = other.intensityFromAlpha;
    rangeCurve = other.rangeCurve;
    intensityCurve = other.intensityCurve;
    lightLimit = other.lightLimit;
}

void ParticleLightModule::AfterTransfer()
{
    // NaN fails the test and gives 0; fmin caps the rest, so 3 becomes 1.
    spawnRatio = spawnRatio > 0.0f ? std::fmin(spawnRatio, 1.0f) : 0.0f;
    rangeCurve.SetScalar(std::fmax(rangeCurve.scalar, 0.0f));
    intensityCurve.SetScalar(std::fmax(intensityCurve.scalar, 0.0f));
    if (lightLimit < 0)
        lightLimit = 0;
}

void ParticleLightModule::SeedRandom(const MainModule& main)
{
    Random::InitState(selectionRandom, uint32_t(main.randomSeed));
    selectionAccumulator = 0.0f;
}

// ---- Selection ------------------------------------------------------------------------------

void ParticleLightModule::MarkNewParticles(ParticleData& data, uint32_t first, uint32_t n)
{
    MarkNewParticles(data, first, n, data.ParticleCount());
}

void ParticleLightModule::MarkNewParticles(ParticleData& data, uint32_t first, uint32_t n, uint32_t end)
{
    if (!IsEnabled() || !data.hasLightBits)
        return;
    const uint32_t count = data.ParticleCount();
    if (data.lightBits.BitCount() < count)
        data.lightBits.Resize(count, false);
    end = std::min(end, count);
    uint32_t considered = 0;
    for (uint32_t i = first; i < end; ++i) {
        bool lit = false;
        if (randomSelection != 0) {
            // A ratio of 0 is tested apart because a draw can be exactly 0, and 0 >= 0 would light
            // the particle. No random number is used up then.
            if (spawnRatio != 0.0f) {
                // The low 23 bits over 2^23 give a draw from 0 up to but not including 1, so a
                // ratio of 1 lights every particle.
                const float draw = float(Random::NextUInt(selectionRandom) & 0x7FFFFFu) * (1.0f / 8388608.0f);
                lit = spawnRatio >= draw;
            }
        } else if (considered < n) {
            ++considered;
            // Spreads the lit particles evenly: a ratio of 0.25 starting from 0 gives 0.25, 0.5,
            // 0.75 and 1.0, so the fourth is lit and the sum falls back to 0. The remainder
            // carries over to the next call.
            double sum = double(selectionAccumulator) + double(spawnRatio);
            if (sum >= 1.0) {
                lit = true;
                sum -= 1.0;
            }
            selectionAccumulator = float(sum);
        }
        // Written for unlit particles too, so that a bit left in a reused slot cannot light the
        // new one.
        data.lightBits.BitAt(i) = lit;
    }
}

// ---- Template -------------------------------------------------------------------------------

void ParticleLightModule::Prepare(ParticleSystemState& state)
{
    // Lets go of the data from the last Prepare, so that repeated calls hold one reference. It
    // also serves the early return: without a template the state is left with null, and Update
    // returns the lights.
    ReleaseTemplate(state);
    Light* light = ResolveLight(templateLight);
    if (light == nullptr || light->GetSharedData() == nullptr)
        return;
    LightSharedData* data = light->GetSharedData();
    // The reference keeps the data alive while Update reads it through the state, even if the
    // light goes away in between.
    data->Retain();
    state.heldTemplateData = data;
    // With another template the active lights go to the free list, so Update takes them as new
    // ones and writes every template field.
    if (light->GetInstanceId() != templateId) {
        ReturnAllLights();
        templateId = light->GetInstanceId();
    }
}

void ParticleLightModule::ReleaseTemplate(ParticleSystemState& state)
{
    if (state.heldTemplateData == nullptr)
        return;
    state.heldTemplateData->Release();
    state.heldTemplateData = nullptr;
}

// ---- Pool -----------------------------------------------------------------------------------

PooledLight* ParticleLightModule::TakeLight(const LightSharedData& source)
{
    PooledLight* light = nullptr;
    if (!freeLights.IsEmptyHead()) {
        light = PooledLight::FromNode(freeLights.Previous());
    } else {
        // The block carries the template's label: whichever holder releases it last frees
        // it with that label.
        void* storage = MemAlloc(sizeof(PooledLight), RefCountedObject::BlockAlignment, source.Label(), 0,
                                 __FILE__, __LINE__);
        if (storage == nullptr)
            return nullptr;
        light = new (storage) PooledLight(source);
        light->ownerInstanceId = NextRuntimeInstanceId();
    }
    ListNode::Append(activeLights, light->link.node);
    return light;
}

void ParticleLightModule::ReturnAllLights()
{
    // Append also takes the node out of the list it was in; the loop relies on that to reach an
    // empty active list.
    while (!activeLights.IsEmptyHead())
        ListNode::Append(freeLights, *activeLights.Next());
}

void ParticleLightModule::DestroyAllLights()
{
    for (ListNode* head : {&activeLights, &freeLights}) {
        while (!head->IsEmptyHead()) {
            ListNode* node = head->Next();
            // The node lies inside the light, so it has to leave the list before Release, which
            // may free the block.
            ListNode::Unlink(*node);
            PooledLight::FromNode(node)->Release();
        }
    }
}

uint32_t ParticleLightModule::ActiveCount() const { return CountList(activeLights); }
uint32_t ParticleLightModule::FreeCount() const { return CountList(freeLights); }

// ---- Update ---------------------------------------------------------------------------------

ParticleLightModule::TemplateFields ParticleLightModule::TemplateFields::Of(const LightSharedData& light)
{
    // These are the fields CopyTemplate writes. One added there has to be added here and to
    // operator== too, or a reused light keeps its old value. Colour, intensity and range are left
    // out because Update writes them for every light.
    TemplateFields fields;
    fields.type = light.type;
    fields.cullingMask = light.cullingMask.bits;
    fields.spotAngle = light.spotAngle;
    fields.shadows = light.shadows;
    fields.cookieId = light.cookie.instanceId;
    fields.drawHalo = light.drawHalo;
    return fields;
}

void ParticleLightModule::TemplateFields::CopyTemplate(const LightSharedData& source, PooledLight& light)
{
    light.type = source.type;
    light.cullingMask = source.cullingMask;
    light.spotAngle = source.spotAngle;
    light.shadows = source.shadows;
    light.cookie = source.cookie;
    light.drawHalo = source.drawHalo;
}

bool ParticleLightModule::TemplateFields::operator==(const TemplateFields& other) const
{
    // Bit for bit: a value that changed in any way is written again.
    return type == other.type && cullingMask == other.cullingMask &&
           std::memcmp(&spotAngle, &other.spotAngle, sizeof(float)) == 0 &&
           std::memcmp(&shadows, &other.shadows, sizeof(LightShadowSettings)) == 0 && cookieId == other.cookieId &&
           drawHalo == other.drawHalo;
}

void ParticleLightModule::Update(const MainModule& main, const ParticleSystemState& state, const ParticleData& data,
                                 const ParticleSystem& system)
{
    const LightSharedData* source = state.heldTemplateData;
    if (source == nullptr || !data.hasLightBits) {
        ReturnAllLights();
        return;
    }
    Matrix4x4f toWorld;
    toWorld.SetIdentity();
    if (!main.IsWorldSpace())
        toWorld = state.localToWorld;
    const Vector3f& scale = state.particleScale;
    // The cube root of the volume gives one factor for an uneven scale: 1, 1 and 8 give 2. The
    // absolute value admits mirrored scales, and K_LIGHT_EPS is the lower limit when an axis is 0.
    const float systemScale = std::fmax(std::cbrt(std::fabs(scale.x * scale.y * scale.z)), K_LIGHT_EPS);
    bool volumeSize = false;
    if (data.hasSize3D) {
        const ParticleRenderer* renderer = system.GetRenderer();
        volumeSize = renderer != nullptr && renderer->settings.renderMode == ParticleRenderer::Meshes;
    }
    const bool point = source->Is(LightType::Point);
    // The settings and template values in locals: the stores into the lights may alias them
    // as far as the compiler knows, which would reload them for every light.
    const float sourceIntensity = source->intensity;
    const float sourceRange = source->GetEffectiveRange();
    const ColorRGBAf sourceColor = source->color;
    const bool fromParticle = colorFromParticle != 0;
    const bool fromAlpha = intensityFromAlpha != 0;
    const bool fromSize = rangeFromSize != 0;
    const bool size3D = data.hasSize3D;
    const float rangeScalar = rangeCurve.scalar;
    const float intensityScalar = intensityCurve.scalar;
    // Constant curves need neither the age nor the particle's random value.
    const bool constantRange = rangeCurve.mode == MinMaxCurve::Constant;
    const bool constantIntensity = intensityCurve.mode == MinMaxCurve::Constant;
    const bool colorModules = system.colorOverLifetime->IsEnabled() || system.colorBySpeed->IsEnabled();
    // Only what the light reads; the whole record only for the colour modules.
    const float* ages = data.ageFraction.Floats();
    const float* inverses = data.inverseStartLifetime.Floats();
    // Keeps the index within both: there may be fewer bits than particles, and a particle without
    // a bit gets no light.
    const uint32_t count = std::min(data.ParticleCount(), data.lightBits.BitCount());
    const TemplateFields fields = TemplateFields::Of(*source);
    // Applies only to lights still on the active list, which the last update wrote with
    // activeWrittenWith. Lights from TakeLight get the template copied in any case.
    const bool sameTemplate = activeWrittenValid && fields == activeWrittenWith;
    // The lights of the last update are reused in their order, so that the steady state moves
    // no list node; new ones come from the pool's free list, and what is left over goes back
    // to it at the end.
    ListNode* reuse = activeLights.Next();
    // The blocks lie apart in memory and the list is walked one node at a time: a few blocks
    // ahead of the one being filled, the first line and the matrices start loading.
    ListNode* ahead = reuse;
    // With A to F active, E is prefetched while A is filled, then F with B. In a shorter list the
    // advance stops at the head.
    for (uint32_t k = 0; k < LightPrefetchDistance && ahead != &activeLights; ++k)
        ahead = ahead->Next();
    for (uint32_t i = 0; i < count; ++i) {
        if (!data.lightBits[i])
            continue;
        PooledLight* light = nullptr;
        bool keepsTemplate = false;
        if (reuse != &activeLights) {
            light = PooledLight::FromNode(reuse);
            // Once this reaches the head it stays there, although TakeLight appends new lights
            // behind the last one, so none of those is taken a second time in the same update.
            reuse = reuse->Next();
            keepsTemplate = sameTemplate;
            if (ahead != &activeLights) {
                const PooledLight* next = PooledLight::FromNode(ahead);
                __builtin_prefetch(&next->color, 1);
                __builtin_prefetch(&next->lightToWorld.data[12], 1);
                __builtin_prefetch(&next->worldToLight.data[12], 1);
                ahead = ahead->Next();
            }
        } else {
            light = TakeLight(*source);
            // Out of memory: the remaining particles go without a light this update.
            if (light == nullptr)
                break;
        }
        const Vector3f position = Transform3(
            toWorld, Vector3f(data.position[0].Floats()[i], data.position[1].Floats()[i], data.position[2].Floats()[i]),
            1.0f);
        if (point && keepsTemplate) {
            // Written as a point light's last update: only the translations move.
            SetTranslationOnly(light->lightToWorld, position.x, position.y, position.z);
            SetTranslationOnly(light->worldToLight, -position.x, -position.y, -position.z);
        } else if (point) {
            // A translation's inverse is the opposite translation.
            SetTranslation(light->lightToWorld, position.x, position.y, position.z);
            SetTranslation(light->worldToLight, -position.x, -position.y, -position.z);
        } else {
            Matrix4x4f placed;
            const Vector3f v(data.velocity[0].Floats()[i] + data.animatedVelocity[0].Floats()[i],
                             data.velocity[1].Floats()[i] + data.animatedVelocity[1].Floats()[i],
                             data.velocity[2].Floats()[i] + data.animatedVelocity[2].Floats()[i]);
            const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            const Vector3f fallback(K_DEFAULT_DIRECTION[0], K_DEFAULT_DIRECTION[1], K_DEFAULT_DIRECTION[2]);
            // A particle that hardly moves has no usable direction, and dividing by its speed
            // would blow up, so the default direction stands in. Either one is turned by toWorld
            // without its translation.
            const Vector3f direction = Transform3(toWorld, speed > K_LIGHT_EPS ? v / speed : fallback, 0.0f);
            Quaternionf rotation;
            // If no rotation can be built with K_UP as the up vector, the default direction takes
            // its place as up.
            if (!Quaternionf::LookRotation(direction, Vector3f(K_UP[0], K_UP[1], K_UP[2]), rotation))
                Quaternionf::LookRotation(direction, fallback, rotation);
            placed.SetTranslationRotation(position, rotation);
            Matrix4x4f::InvertFull(placed, light->worldToLight);
            light->lightToWorld = placed;
        }

        // The age fraction is elapsed over start lifetime; a start lifetime of 0 (an infinite
        // inverse) reads at age 0.
        float rangeFactor = rangeScalar;
        float intensityFactor = intensityScalar;
        if (!constantRange || !constantIntensity) {
            const float age = std::isfinite(inverses[i]) ? (ages[i] < 1.0f ? ages[i] : 1.0f) : 0.0f;
            const uint32_t seed = data.randomSeed.Words()[i];
            if (!constantRange)
                rangeFactor = EvalLane0(rangeCurve, age, ParticleRandom::ForUse(seed, RangeSeedOffset));
            if (!constantIntensity)
                intensityFactor = EvalLane0(intensityCurve, age, ParticleRandom::ForUse(seed, IntensitySeedOffset));
        }

        float intensity = sourceIntensity * intensityFactor;
        if (fromParticle || fromAlpha) {
            const uint32_t packed = data.color.Words()[i];
            // Red is the lowest byte and alpha the highest: 0x80FF4020 gives r 0x20, g 0x40, b
            // 0xFF and a 0x80.
            uint32_t r = packed & 0xFFu;
            uint32_t g = (packed >> 8) & 0xFFu;
            uint32_t b = (packed >> 16) & 0xFFu;
            uint32_t a = packed >> 24;
            if (colorModules) {
                ColorRGBA32 color;
                color.r = uint8_t(r);
                color.g = uint8_t(g);
                color.b = uint8_t(b);
                color.a = uint8_t(a);
                ParticleRecord record;
                data.GetParticles(&record, 1, i);
                if (system.colorOverLifetime->IsEnabled())
                    system.colorOverLifetime->EvaluateForParticle(record, color);
                if (system.colorBySpeed->IsEnabled())
                    system.colorBySpeed->ApplyToOne(record, color);
                r = color.r;
                g = color.g;
                b = color.b;
                a = color.a;
            }
            const float* unit = ByteUnits.values;
            if (fromParticle)
                light->color = ColorRGBAf(unit[r], unit[g], unit[b], unit[a]);
            // Uses the alpha the colour modules left, so a particle they fade dims its light too:
            // 51 gives 51 / 255 = 0.2.
            if (fromAlpha)
                intensity *= unit[a];
        }
        if (!fromParticle)
            light->color = sourceColor;
        light->intensity = intensity;

        float range = sourceRange;
        if (fromSize) {
            const float s0 = data.size[0].Floats()[i];
            // Flat particles with separate sizes use the root of the area, 4 by 9 giving 6; meshes
            // use the cube root of the volume, 2 by 4 by 8 giving 4.
            const float sizeFactor = !size3D     ? s0
                                     : volumeSize ? std::cbrt(std::fabs(s0 * data.size[1].Floats()[i] *
                                                                         data.size[2].Floats()[i]))
                                                  : std::sqrt(std::fabs(s0 * data.size[1].Floats()[i]));
            range *= sizeFactor;
        }
        light->range = range * systemScale * rangeFactor;

        if (!keepsTemplate)
            TemplateFields::CopyTemplate(*source, *light);
    }
    // Once the leftovers below are gone, every active light carries these fields, kept or copied,
    // which is what the next update's comparison relies on.
    activeWrittenWith = fields;
    activeWrittenValid = true;
    while (reuse != &activeLights) {
        // Read before Append, which relinks the node into the free list.
        ListNode* next = reuse->Next();
        ListNode::Append(freeLights, *reuse);
        reuse = next;
    }
}

// ---- Cameras --------------------------------------------------------------------------------

uint32_t ParticleLightModule::SubmitLights(const CameraLightParams& params, Camera& camera, ActiveLightList& lights,
                                           int32_t& counter, int32_t type)
{
    Light* light = ResolveLight(templateLight);
    // The template's type decides for the whole pool, so a call for another type ends before any
    // plane is computed.
    if (light == nullptr || light->GetSharedData() == nullptr || light->GetSharedData()->type != type)
        return 0;
    if (!Light::ContributesTo(*light, params.cullingMask))
        return 0;
    Plane planes[6];
    float farBase = 0.0f;
    camera.CalculateFrustumPlanes(planes, camera.GetWorldToClipMatrix(), camera.GetFarClipPlane(), farBase, false);
    uint32_t submitted = 0;
    for (ListNode* node = activeLights.Next(); node != &activeLights; node = node->Next()) {
        PooledLight& pooled = *PooledLight::FromNode(node);
        pooled.Recompute();
        const Vector3f centre = pooled.GetPosition();
        float radius = pooled.GetEffectiveRange();
        // The secant widens a spot light's sphere: an effective range of 10 and a secant of 1.25
        // give a radius of 12.5.
        if (pooled.Is(LightType::Spot))
            radius *= pooled.spotSecant;
        bool visible = true;
        // A light is dropped once its centre lies a full radius or more behind one plane: with
        // radius 5, a distance of -4 passes and -5 fails.
        for (const Plane& plane : planes)
            visible = visible && plane.SignedDistance(centre) > -radius;
        if (!visible)
            continue;
        ActiveLight* record = lights.Push();
        if (record == nullptr)
            break;
        InitDetachedLocalLight(pooled, Vector4f(centre.x, centre.y, centre.z, radius), *record);
        // Counted only after the frustum test and the push, so lights outside the view do not use
        // up the limit.
        ++counter;
        ++submitted;
        if (submitted == uint32_t(lightLimit))
            break;
    }
    return submitted;
}
