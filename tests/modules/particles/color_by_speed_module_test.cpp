// The colour by speed module: the speed mapping and its ends, the read's range order and the
// written unordered range, the two forms' channel products and their shared random value.

#include <cmath>
#include <cstring>
#include <vector>

#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/modules/speed_range.h"
#include "modules/particles/particle_record.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

// Feeds the same particles to the module's two paths: Tinted runs the array form over the whole
// store, while Record copies one particle out for ApplyToOne. A test can then hold both results
// against one expectation or against each other.
class ColorBySpeedTest : public ParticleSystemTest {
protected:
    // Builds a system with one particle per velocity, all at the origin and with the same packed
    // colour. Set any gradient and range on the result before tinting, since only the module's
    // enabled flag is set here.
    ParticleSystem* SystemWith(const std::vector<Vector3f>& velocities, uint32_t color = 0xFFFFFFFFu)
    {
        ParticleSystem* system = MakeSystem();
        system->colorBySpeed->enabled = 1;
        WriteParticles(*system, std::vector<Vector3f>(velocities.size(), Vector3f(0, 0, 0)), velocities,
                       std::vector<float>(velocities.size(), 1.0f));
        ParticleData& data = system->GetData();
        // The count is rounded up to a multiple of four, so the unused lanes of the last group
        // also hold defined values: 5 particles fill 8 slots.
        for (uint32_t i = 0; i < ((data.ParticleCount() + 3) & ~3u); ++i) {
            data.color.Words()[i] = color;
            // Distinct seeds give the particles different random values; the two-colour test needs
            // this for its final inequality.
            data.randomSeed.Words()[i] = 1000 + 17 * i;
        }
        return system;
    }
    static void BlackToWhite(Gradient& gradient)
    {
        GradientColorKey colors[2];
        colors[0].color = ColorRGBAf(0, 0, 0, 1);
        colors[1].color = ColorRGBAf(1, 1, 1, 1);
        colors[1].time = 1.0f;
        GradientAlphaKey alphas[2];
        alphas[0].alpha = alphas[1].alpha = 1.0f;
        alphas[1].time = 1.0f;
        gradient.SetKeys(colors, 2, alphas, 2);
    }
    // Tints a copy, so the store's own colours remain as the input for a later call. The padded
    // count must fit the 16 words of the buffer, which limits a test to 16 particles.
    static std::vector<ColorRGBA32> Tinted(ParticleSystem& system)
    {
        const uint32_t count = system.ParticleCount();
        std::vector<ColorRGBA32> out((count + 3) & ~3u);
        alignas(16) uint32_t buffer[16];
        std::memcpy(buffer, system.GetData().color.Words(), out.size() * 4);
        system.colorBySpeed->ApplyToColors(system.GetData(), buffer);
        std::memcpy(static_cast<void*>(out.data()), buffer, out.size() * 4);
        // The padding lanes were tinted with the rest and are dropped here, leaving one colour per
        // particle.
        out.resize(count);
        return out;
    }
    // Carries over just the velocity and the seed. The animated velocity is set to zero, so the
    // speed seen by ApplyToOne comes from the stored velocity alone.
    static ParticleRecord Record(ParticleSystem& system, uint32_t i)
    {
        ParticleRecord record{};
        for (int axis = 0; axis < 3; ++axis) {
            record.velocity[axis] = system.GetData().velocity[axis].Floats()[i];
            record.animatedVelocity[axis] = 0.0f;
        }
        record.randomSeed = system.GetData().randomSeed.Words()[i];
        return record;
    }
};

TEST_F(ColorBySpeedTest, SpeedsMapThroughTheRangeOntoTheGradient)
{
    struct Case {
        const char* what;
        float min, max;
        Vector3f velocity;
        float expected;  // grey level of the tint on white
    };
    // Halfway is (3 - 2) / (4 - 2) = 0.5, hence 127.5, and the speed of (3, 4, 0) is 5, held at
    // the white end. For the reversed range a plain (0 - 5) / (2 - 5) would give 1.67 and end at
    // white, so the expected black pins down that the mapping is not that bare division.
    const Case cases[] = {
        {"at rest", 0.0f, 1.0f, Vector3f(0, 0, 0), 0.0f},
        {"at the maximum", 0.0f, 1.0f, Vector3f(0, 1, 0), 255.0f},
        {"beyond the maximum", 0.0f, 1.0f, Vector3f(3, 4, 0), 255.0f},
        {"halfway", 2.0f, 4.0f, Vector3f(0, 0, 3), 127.5f},
        {"a written empty range", 3.0f, 3.0f, Vector3f(5, 0, 0), 255.0f},
        {"a written reversed range, at rest", 5.0f, 2.0f, Vector3f(0, 0, 0), 0.0f},
        {"a written NaN range", std::nanf(""), std::nanf(""), Vector3f(0, 0, 1), 255.0f},
    };
    for (const Case& c : cases) {
        ParticleSystem* system = SystemWith({c.velocity});
        ColorBySpeedModule& module = *system->colorBySpeed;
        BlackToWhite(module.gradient.maxGradient);
        // Through the animatable settings, which write the range as given.
        ParticlePropertyAccessor& accessor = ColorBySpeedModule::PropertyAccessor();
        // Settings 8 and 9 are the lower and upper ends of the speed range. They are stored
        // without reordering, which is how the empty, reversed and NaN ranges get as far as the
        // mapping.
        accessor.Set(*system, 8, c.min);
        accessor.Set(*system, 9, c.max);
        const ColorRGBA32 tinted = Tinted(*system)[0];
        // The tolerance of 1.5 lets either form round its own way: 126 to 129 all pass for 127.5.
        EXPECT_NEAR(float(tinted.r), c.expected, 1.5f) << c.what;
        EXPECT_EQ(tinted.a, 255u) << c.what;
        ColorRGBA32 one(255, 255, 255, 255);
        module.ApplyToOne(Record(*system, 0), one);
        EXPECT_NEAR(float(one.g), c.expected, 1.5f) << c.what;
    }
}

TEST_F(ColorBySpeedTest, AReadKeepsTheRangeOpen)
{
    ParticleSystem* source = MakeSystem("source");
    source->colorBySpeed->enabled = 1;
    source->colorBySpeed->speedRange = Vector2f(5.0f, 2.0f);
    const std::vector<uint8_t> bytes = Write(*source);
    ParticleSystem* read = MakeSystem("read");
    ASSERT_TRUE(ReadStream(*read, bytes, false));
    EXPECT_TRUE(read->colorBySpeed->IsEnabled());
    // Reading keeps the upper end and pulls the lower one just beneath it, so 5 to 2 becomes 2 -
    // Epsilon to 2 and the range never has zero width. The subtraction is done in double and then
    // narrowed, and the comparison is exact.
    EXPECT_EQ(read->colorBySpeed->speedRange.x, float(2.0 - SpeedRange::Epsilon));
    EXPECT_EQ(read->colorBySpeed->speedRange.y, 2.0f);

    ParticlePropertyAccessor& accessor = ColorBySpeedModule::PropertyAccessor();
    accessor.Set(*read, 3, 300.7f);
    // The float is cut to 300 and then wrapped to a byte, 300 - 256 = 44. Rounding first would
    // give 45, and saturating would give 255.
    EXPECT_EQ(read->colorBySpeed->gradient.minColor.a, 44u);
    EXPECT_EQ(accessor.Get(*read, 9), 2.0f);
    EXPECT_EQ(accessor.Get(*read, 10), 0.0f);
}

TEST_F(ColorBySpeedTest, TheTwoFormsMultiplyTheirWayAndShareTheRandomValue)
{
    // White tint: the array form rounds, the one-particle form gives the channel back.
    ParticleSystem* white = SystemWith({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 2, 0)}, 0x40C08001u);
    white->colorBySpeed->gradient.mode = MinMaxGradient::Color;
    white->colorBySpeed->gradient.maxColor = ColorRGBA32(255, 255, 255, 255);
    const std::vector<ColorRGBA32> tinted = Tinted(*white);
    // The expected value repeats the array form's integer arithmetic, in which adding the high
    // byte and shifting approximates a division by 255.
    auto rounded = [](uint32_t c) {
        const uint32_t p = 255u * c + ColorBySpeedModule::ColorRound;
        return uint8_t((p + (p >> 8)) >> 8);
    };
    // The three speeds differ, yet one expected colour serves them all, because a constant colour
    // does not depend on speed.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tinted[i], ColorRGBA32(rounded(0x01), rounded(0x80), rounded(0xC0), rounded(0x40))) << i;
        ColorRGBA32 one(0x01, 0x80, 0xC0, 0x40);
        white->colorBySpeed->ApplyToOne(Record(*white, i), one);
        EXPECT_EQ(one, ColorRGBA32(0x01, 0x80, 0xC0, 0x40)) << i;
    }

    // A random blend of two colours: on white particles both forms give the blend itself, so
    // they agree only if they draw the same value.
    ParticleSystem* blend = SystemWith({Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0),
                                        Vector3f(0, 0, 0)});
    blend->colorBySpeed->gradient.mode = MinMaxGradient::TwoColors;
    blend->colorBySpeed->gradient.minColor = ColorRGBA32(0, 0, 0, 255);
    blend->colorBySpeed->gradient.maxColor = ColorRGBA32(255, 255, 255, 255);
    const std::vector<ColorRGBA32> blended = Tinted(*blend);
    // The fifth particle falls in a second group of four, so the agreement is checked beyond the
    // first group too.
    for (uint32_t i = 0; i < 5; ++i) {
        ColorRGBA32 one(255, 255, 255, 255);
        blend->colorBySpeed->ApplyToOne(Record(*blend, i), one);
        EXPECT_EQ(one, blended[i]) << i;
    }
    // Without this the loop would also pass if every particle drew the same blend.
    EXPECT_NE(blended[0], blended[1]);
}

}  // namespace
