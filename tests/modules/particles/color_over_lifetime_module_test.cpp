// The colour over lifetime module: the tint of the render data's colours by gradient and
// colour, the one-particle form, the channel settings and its place in the render data.

#include <cstring>
#include <vector>

#include "graphics/graphics_caps.h"
#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/particle_record.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

constexpr uint32_t Count = 6;

class ColorOverLifetimeTest : public ParticleSystemTest {
protected:
    // Count white particles aged i / (Count - 1), the module enabled.
    ParticleSystem* SystemWith(uint32_t color = 0xFFFFFFFFu)
    {
        ParticleSystem* system = MakeSystem();
        system->colorOverLifetime->enabled = 1;
        WriteParticles(*system, std::vector<Vector3f>(Count, Vector3f(0, 0, 0)),
                       std::vector<Vector3f>(Count, Vector3f(0, 0, 0)), std::vector<float>(Count, 1.0f));
        ParticleData& data = system->GetData();
        for (uint32_t i = 0; i < 8; ++i) {
            data.color.Words()[i] = color;
            data.randomSeed.Words()[i] = i;
            data.ageFraction.Floats()[i] = i < Count ? float(i) / float(Count - 1) : 0.0f;
        }
        return system;
    }
    // A gradient from `from` at time 0 to `to` at time 1, opaque.
    static void TwoKeys(Gradient& gradient, const ColorRGBAf& from, const ColorRGBAf& to)
    {
        GradientColorKey colors[2];
        colors[0].color = from;
        colors[0].time = 0.0f;
        colors[1].color = to;
        colors[1].time = 1.0f;
        GradientAlphaKey alphas[2];
        alphas[0].alpha = alphas[1].alpha = 1.0f;
        alphas[1].time = 1.0f;
        gradient.SetKeys(colors, 2, alphas, 2);
    }
    static std::vector<ColorRGBA32> Tinted(ParticleSystem& system)
    {
        alignas(16) ColorRGBA32 out[8];
        std::memcpy(static_cast<void*>(out), system.GetData().color.Words(), sizeof out);
        system.colorOverLifetime->Apply(system.GetData(), reinterpret_cast<uint32_t*>(out));
        return std::vector<ColorRGBA32>(out, out + Count);
    }
};

TEST_F(ColorOverLifetimeTest, TheTintMultipliesEveryChannel)
{
    // Opaque black over the whole life: red, green and blue go, alpha stays.
    ParticleSystem* black = SystemWith(0xC0FF8040u);
    TwoKeys(black->colorOverLifetime->gradient.maxGradient, ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0, 0, 0, 1));
    for (const ColorRGBA32& c : Tinted(*black))
        EXPECT_EQ(c, ColorRGBA32(0, 0, 0, 0xC0));

    // One colour (mode 0), red: green and blue go.
    ParticleSystem* red = SystemWith();
    red->colorOverLifetime->gradient.mode = MinMaxGradient::Color;
    red->colorOverLifetime->gradient.maxColor = ColorRGBA32(255, 0, 0, 255);
    for (const ColorRGBA32& c : Tinted(*red))
        EXPECT_EQ(c, ColorRGBA32(255, 0, 0, 255));

    // White to red over the life on white particles: each particle takes the gradient's
    // colour at its age, within one step of the 8-bit blend.
    ParticleSystem* fading = SystemWith();
    TwoKeys(fading->colorOverLifetime->gradient.maxGradient, ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 0, 0, 1));
    const std::vector<ColorRGBA32> tinted = Tinted(*fading);
    for (uint32_t i = 0; i < Count; ++i) {
        const float expected = 255.0f * (1.0f - float(i) / float(Count - 1));
        EXPECT_EQ(tinted[i].r, 255u) << i;
        EXPECT_NEAR(float(tinted[i].g), expected, 1.5f) << i;
        EXPECT_NEAR(float(tinted[i].b), expected, 1.5f) << i;
        EXPECT_EQ(tinted[i].a, 255u) << i;
    }
}

TEST_F(ColorOverLifetimeTest, TheOneParticleFormReadsTheAgeFromTheRecord)
{
    ColorOverLifetimeModule module;
    TwoKeys(module.gradient.maxGradient, ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 1, 1, 1));
    struct Case {
        float start, remaining;
        uint8_t expected;  // of a channel 200
    };
    // Age 0 (also without a start lifetime) is black, age 1 white: ((255 + 1) x 200) >> 8.
    for (const Case& c : {Case{0.0f, 0.0f, 0}, Case{2.0f, 2.0f, 0}, Case{2.0f, 0.0f, 200}}) {
        ParticleRecord particle{};
        particle.startLifetime = c.start;
        particle.remainingLifetime = c.remaining;
        particle.randomSeed = 5;
        ColorRGBA32 color(200, 200, 200, 200);
        module.EvaluateForParticle(particle, color);
        EXPECT_EQ(color, ColorRGBA32(c.expected, c.expected, c.expected, 200)) << c.start << " " << c.remaining;
    }
}

TEST_F(ColorOverLifetimeTest, ChannelsAnimateAsBytesAndTheRenderDataIsTinted)
{
    ParticleSystem* system = SystemWith(0xFF808080u);
    ParticlePropertyAccessor& accessor = ColorOverLifetimeModule::PropertyAccessor();
    accessor.Set(*system, 3, 300.7f);
    EXPECT_EQ(system->colorOverLifetime->gradient.minColor.a, 44u);
    EXPECT_EQ(accessor.Get(*system, 3), 44.0f);
    accessor.Set(*system, 4, 12.0f);
    EXPECT_EQ(system->colorOverLifetime->gradient.maxColor.r, 12u);
    EXPECT_EQ(accessor.Get(*system, 8), 0.0f);

    system->colorOverLifetime->gradient.mode = MinMaxGradient::Color;
    system->colorOverLifetime->gradient.maxColor = ColorRGBA32(0, 255, 255, 255);
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint8_t kept = caps.needsSwappedVertexColors;
    for (uint8_t swapped : {uint8_t(0), uint8_t(1)}) {
        caps.needsSwappedVertexColors = swapped;
        alignas(16) uint32_t colors[8];
        alignas(16) float sizes[3][8];
        ParticleRenderData out{colors, sizes[0], sizes[1], sizes[2]};
        ParticleRenderShare share = system->TakeRenderShare();
        ParticleSystem::PrepareRenderData(share, out);
        ReleaseParticleRenderShare(share);
        // Red goes, then red and blue change places where the device asks.
        for (uint32_t i = 0; i < Count; ++i) {
            EXPECT_EQ(colors[i], swapped != 0 ? 0xFF008080u : 0xFF808000u) << i;
            EXPECT_EQ(system->GetData().color.Words()[i], 0xFF808080u);
        }
    }
    caps.needsSwappedVertexColors = kept;
}

}  // namespace
