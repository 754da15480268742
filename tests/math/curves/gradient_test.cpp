// Gradient keys, the four-wide evaluation in both modes and the baked table.

#include "math/curves/gradient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "tests/math/curves/gradient_reference.h"

namespace {

// Exercises gradients from their 16-bit key times through evaluation at four times at once to the
// baked table that can stand in for the keys. Evaluation is held against a scalar reference, and
// the table in turn against the evaluation of the gradient it was baked from. The gradient's mode
// is set after its keys; EvaluateOne uses it to choose between blending and fixed steps, and
// BakeTable shifts its sample times by it. A table does not choose for itself: the caller calls
// the blend or the fixed form to match the mode it was baked with.
constexpr ColorRGBA32 White(255, 255, 255, 255);

// Times one unit of the 16-bit key time apart from a key time k.
float KeyTime(int32_t k) { return float(k) / 65535.0f; }

Gradient ThreeColourGradient(int32_t mode)
{
    Gradient gradient;
    const GradientColorKey colors[] = {{ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 0.2f},
                                       {ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 0.5f},
                                       {ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 0.8f}};
    // Alpha runs over its own, wider range of 0.1 to 0.9, so colour and alpha reach their end keys
    // at different times.
    const GradientAlphaKey alphas[] = {{0.0f, 0.1f}, {1.0f, 0.9f}};
    gradient.SetKeys(colors, 3, alphas, 2);
    gradient.mode = mode;
    return gradient;
}

ColorRGBA32 EvaluateOne(const Gradient& gradient, float time)
{
    // All four lanes get the same time and lane 0 is returned. Lanes with different times are
    // covered by the comparison with the reference.
    const float times[4] = {time, time, time, time};
    ColorRGBA32 out[4];
    if (gradient.mode == 0)
        gradient.EvaluateBlend4(out, times);
    else
        gradient.EvaluateFixed4(out, times);
    return out[0];
}

}  // namespace

TEST(GradientKeys, ConstructionAndKeyTimes)
{
    const Gradient gradient;
    EXPECT_EQ(gradient.colorKeyCount, 2);
    EXPECT_EQ(gradient.alphaKeyCount, 2);
    EXPECT_EQ(gradient.key[0], White);
    EXPECT_EQ(gradient.key[1], White);
    // Entries behind the two default keys are default colours, not white.
    EXPECT_EQ(gradient.key[2], ColorRGBA32());
    EXPECT_EQ(gradient.colorTime[1], 65535);
    EXPECT_EQ(gradient.alphaTime[1], 65535);
    EXPECT_EQ(gradient.colorTime[2], 0);
    EXPECT_EQ(gradient.mode, 0);
    // Eight colours of 4 bytes and two lists of eight 16-bit times take 64 bytes, which leaves 8
    // for the mode and the two counts.
    EXPECT_EQ(sizeof(Gradient), 72u);

    // 0.5 scales to 32767.5 and rounds up to 32768; values outside 0 to 1 are clamped to the ends.
    const std::pair<float, uint16_t> times[] = {{0.5f, 32768}, {1.0f, 65535}, {0.0f, 0},
                                                {-3.0f, 0},    {7.0f, 65535}, {1.0f / 65535.0f, 1}};
    for (const auto& [time, key] : times)
        EXPECT_EQ(NormalizedToKeyTime(time), key) << time;
}

TEST(GradientKeys, SettersSortTheirKindAndLeaveTheOtherKindAlone)
{
    Gradient gradient;
    // The alpha comes first in each pair, the time second. The times 0.9, 0.3 and 0.6 are out of
    // order on purpose.
    const GradientAlphaKey alphas[] = {{0.2f, 0.9f}, {0.6f, 0.3f}, {1.0f, 0.6f}};
    gradient.SetAlphaKeys(alphas, 3);
    EXPECT_EQ(gradient.alphaKeyCount, 3);
    EXPECT_EQ((std::vector<uint16_t>{gradient.alphaTime[0], gradient.alphaTime[1], gradient.alphaTime[2]}),
              (std::vector<uint16_t>{NormalizedToKeyTime(0.3f), NormalizedToKeyTime(0.6f), NormalizedToKeyTime(0.9f)}));
    // In time order the alphas are 0.6, 1.0 and 0.2, which times 255 gives 153, 255 and 51.
    EXPECT_EQ((std::vector<uint8_t>{gradient.key[0].a, gradient.key[1].a, gradient.key[2].a}),
              (std::vector<uint8_t>{153, 255, 51}));

    // Colour keys out of order, two of one time: sorted stably, alphas untouched.
    const GradientColorKey colors[] = {{ColorRGBAf(0.0f, 0.0f, 1.0f, 0.0f), 0.7f},
                                       {ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f), 0.1f},
                                       {ColorRGBAf(0.0f, 1.0f, 0.0f, 0.0f), 0.7f}};
    gradient.SetColorKeys(colors, 3);
    // An entry of key holds the r, g, b of one colour key and the alpha of the alpha key with the
    // same index, though the two have separate times. Sorting the colours must therefore move
    // three channels and leave 153, 255 and 51 where they are.
    EXPECT_EQ(gradient.key[0], ColorRGBA32(255, 0, 0, 153));
    // Blue was given before green at the same time of 0.7, so it stays in front.
    EXPECT_EQ(gradient.key[1], ColorRGBA32(0, 0, 255, 255));
    EXPECT_EQ(gradient.key[2], ColorRGBA32(0, 255, 0, 51));
    EXPECT_EQ(gradient.alphaTime[0], NormalizedToKeyTime(0.3f));
    EXPECT_EQ(gradient.alphaKeyCount, 3);

    // Zero colour keys: two keys at 0 and 65535, both with entry 0's old r, g, b.
    gradient.SetColorKeys(nullptr, 0);
    EXPECT_EQ(gradient.colorKeyCount, 2);
    EXPECT_EQ(gradient.colorTime[0], 0);
    EXPECT_EQ(gradient.colorTime[1], 65535);
    EXPECT_EQ(gradient.key[0], ColorRGBA32(255, 0, 0, 153));
    EXPECT_EQ(gradient.key[1], ColorRGBA32(255, 0, 0, 255));

    // One alpha key: entry 1's alpha copies entry 0's; colours untouched.
    const GradientAlphaKey single[] = {{0.0f, 0.4f}};
    // A single key becomes two, the second at 65535, so a blend still has a segment to run along.
    // Both alphas are 0, which makes the result constant.
    gradient.SetAlphaKeys(single, 1);
    EXPECT_EQ(gradient.alphaKeyCount, 2);
    EXPECT_EQ(gradient.key[0], ColorRGBA32(255, 0, 0, 0));
    EXPECT_EQ(gradient.key[1], ColorRGBA32(255, 0, 0, 0));
    EXPECT_EQ(gradient.alphaTime[1], 65535);

    // More than eight keys: the first eight; a negative count counts as none.
    std::vector<GradientColorKey> many;
    // Red equals the key's index and the times rise, so entry 7 shows which eight keys were kept.
    for (int32_t index = 0; index < 12; ++index)
        many.push_back({ColorRGBAf(float(index) / 255.0f, 0.0f, 0.0f, 0.0f), float(index) / 11.0f});
    gradient.SetColorKeys(many.data(), 12);
    EXPECT_EQ(gradient.colorKeyCount, 8);
    EXPECT_EQ(gradient.key[7].r, 7);
    EXPECT_EQ(gradient.colorTime[7], NormalizedToKeyTime(7.0f / 11.0f));
    gradient.SetColorKeys(many.data(), -4);
    EXPECT_EQ(gradient.colorKeyCount, 2);
}

TEST(GradientEvaluate, EndsGiveTheEndColoursInBothModes)
{
    for (const int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const Gradient gradient = ThreeColourGradient(mode);
        // All these times lie before the first colour key at 0.2. Alpha is left out here, as 0.19
        // is already past the first alpha key at 0.1 and blends in mode 0.
        for (const float before : {-1.0f, 0.0f, 0.1f, 0.19f}) {
            const ColorRGBA32 color = EvaluateOne(gradient, before);
            EXPECT_EQ(color.r, 255) << before;
            EXPECT_EQ(color.g, 0) << before;
            EXPECT_EQ(color.b, 0) << before;
        }
        for (const float after : {0.81f, 0.95f, 1.0f, 4.0f}) {
            const ColorRGBA32 color = EvaluateOne(gradient, after);
            // Below 0.9 the alpha is compared with itself, which leaves r, g and b to be checked;
            // from 0.9 on it must be 255.
            EXPECT_EQ(color, ColorRGBA32(0, 0, 255, after >= 0.9f ? 255 : color.a)) << after;
        }
        EXPECT_EQ(EvaluateOne(gradient, 0.05f).a, 0);
        EXPECT_EQ(EvaluateOne(gradient, 0.95f).a, 255);
    }
}

TEST(GradientEvaluate, FixedModeStepsHalfAUnitPastEachKey)
{
    const Gradient gradient = ThreeColourGradient(1);
    // The middle key at 0.5 is stored as 32768. KeyTime(32768) scales to 32768.5, which is past
    // the key and gives blue, while KeyTime(32767) scales to 32767.5, which is not and gives
    // green.
    const int32_t middle = gradient.colorTime[1];
    // At a key's time: the next key's colour; one unit earlier: the key's own.
    EXPECT_EQ(EvaluateOne(gradient, KeyTime(middle)).b, 255);
    EXPECT_EQ(EvaluateOne(gradient, KeyTime(middle - 1)).g, 255);
    const int32_t first = gradient.colorTime[0];
    EXPECT_EQ(EvaluateOne(gradient, KeyTime(first)).g, 255);
    EXPECT_EQ(EvaluateOne(gradient, KeyTime(first - 1)).r, 255);
    // At the last key the clamp keeps the last colour.
    EXPECT_EQ(EvaluateOne(gradient, KeyTime(gradient.colorTime[2])).b, 255);
}

TEST(GradientEvaluate, FourLanesAgreeWithTheScalarReference)
{
    Gradient gradient;
    // Two colour keys share the time 0.15, which makes a segment of zero length that the division
    // by the span has to survive.
    const GradientColorKey colors[] = {{ColorRGBAf(0.1f, 0.9f, 0.3f, 0.0f), 0.0f}, {ColorRGBAf(0.8f, 0.2f, 0.6f, 0.0f), 0.15f},
                                       {ColorRGBAf(0.3f, 0.3f, 1.0f, 0.0f), 0.15f}, {ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f), 0.4f},
                                       {ColorRGBAf(0.0f, 0.5f, 0.5f, 0.0f), 0.55f}, {ColorRGBAf(0.9f, 0.9f, 0.1f, 0.0f), 0.7f},
                                       {ColorRGBAf(0.2f, 0.1f, 0.7f, 0.0f), 0.85f}, {ColorRGBAf(0.6f, 0.6f, 0.6f, 0.0f), 0.95f}};
    const GradientAlphaKey alphas[] = {{0.5f, 0.05f}, {0.0f, 0.3f}, {1.0f, 0.31f}, {0.2f, 0.75f}, {0.9f, 0.9f}};
    gradient.SetKeys(colors, 8, alphas, 5);
    for (const int32_t mode : {0, 1}) {
        gradient.mode = mode;
        for (int32_t step = 0; step < 400; ++step) {
            // Lanes far apart, so they finish at different keys.
            const float times[4] = {step / 397.0f - 0.003f, 1.0f - step / 401.0f, (step * 37 % 400) / 399.0f,
                                    step % 2 == 0 ? 0.15f : 0.3f + step * 1e-4f};
            ColorRGBA32 out[4];
            if (mode == 0)
                gradient.EvaluateBlend4(out, times);
            else
                gradient.EvaluateFixed4(out, times);
            for (int32_t lane = 0; lane < 4; ++lane) {
                // The whole colour word must match, with no tolerance, so rounding has to agree
                // with the reference as well.
                EXPECT_EQ(out[lane].Word(), GradientReference::Evaluate(gradient, times[lane], mode == 0).Word())
                    << "mode " << mode << " time " << times[lane];
            }
        }
    }
}

TEST(GradientEvaluate, BlendMidwayAndAtAKeyTime)
{
    Gradient gradient;
    const GradientColorKey colors[] = {{ColorRGBAf(1.0f, 0.0f, 1.0f, 0.0f), 0.0f}, {ColorRGBAf(0.0f, 1.0f, 1.0f, 0.0f), 1.0f}};
    gradient.SetColorKeys(colors, 2);
    // The fraction is 32767.5 / 65535 = 0.5 and the weight 127.5 is cut to 127. 255 * 127 / 256 is
    // about 126.5, so red falls from 255 to 128 and green rises from 0 to 127. Blue is equal at
    // both keys and stays.
    const ColorRGBA32 middle = EvaluateOne(gradient, 32767.0f / 65535.0f);  // scaled time 32767.5
    EXPECT_EQ(middle.r, 128);
    EXPECT_EQ(middle.g, 127);
    EXPECT_EQ(middle.b, 255);
    // A lane that reaches its key (here the clamp at the last key) takes the key's colour.
    EXPECT_EQ(EvaluateOne(gradient, 1.0f), ColorRGBA32(0, 255, 255, 255));
}

TEST(GradientBakeTable, SampleTimesColoursAndSpans)
{
    Gradient gradient = ThreeColourGradient(0);
    GradientTable table;
    gradient.BakeTable(table);
    // Colour times 0.2, 0.5, 0.8, alpha times 0.1, 0.9, sorted, then 1.0.
    const std::vector<float> expected{KeyTime(gradient.alphaTime[0]), KeyTime(gradient.colorTime[0]),
                                      KeyTime(gradient.colorTime[1]), KeyTime(gradient.colorTime[2]),
                                      KeyTime(gradient.alphaTime[1]), 1.0f};
    // Five distinct key times and the added 1.0 make six samples.
    ASSERT_EQ(table.count, 6);
    for (int32_t index = 0; index < 6; ++index) {
        EXPECT_EQ(table.times[index], expected[uint32_t(index)]) << index;
        EXPECT_EQ(table.colors[index].Word(), EvaluateOne(gradient, table.times[index]).Word()) << index;
    }
    // The unused entries up to 16 are filled with time 1.0, and the first of them holds the colour
    // at 1.0.
    for (int32_t index = 6; index < 16; ++index)
        EXPECT_EQ(table.times[index], 1.0f);
    EXPECT_EQ(table.colors[6].Word(), EvaluateOne(gradient, 1.0f).Word());
    // Entry i holds one over the distance from sample i to i + 1. Entry 4 spans from the last
    // alpha key to the added 1.0.
    EXPECT_FLOAT_EQ(table.inverseSpans[0], 1.0f / (expected[1] - expected[0]));
    EXPECT_FLOAT_EQ(table.inverseSpans[4], 1.0f / (1.0f - expected[4]));

    // Duplicates go; fixed mode 1 lowers every time by one unit before the 1.0 is added.
    Gradient plain;
    plain.mode = 1;
    plain.BakeTable(table);
    // Colour and alpha both have keys at 0 and 65535, so four times shrink to two. Lowered by a
    // unit they are -1 / 65535 and 1 - 1 / 65535, and the latter no longer coincides with the 1.0
    // added behind it.
    ASSERT_EQ(table.count, 3);
    EXPECT_EQ(table.times[0], -1.0f / 65535.0f);
    EXPECT_EQ(table.times[1], 1.0f - 1.0f / 65535.0f);
    EXPECT_EQ(table.times[2], 1.0f);

    // Sixteen distinct times: the last becomes 1.0.
    Gradient full;
    std::vector<GradientColorKey> colors;
    std::vector<GradientAlphaKey> alphas;
    for (int32_t index = 0; index < 8; ++index) {
        // The colour times 0.01, 0.11 and so on interleave with the alpha times 0.05, 0.15 and so
        // on. The largest is 0.75, and with all sixteen places taken the 1.0 has to replace it.
        colors.push_back({ColorRGBAf(), 0.01f + index * 0.1f});
        alphas.push_back({1.0f, 0.05f + index * 0.1f});
    }
    full.SetKeys(colors.data(), 8, alphas.data(), 8);
    full.BakeTable(table);
    EXPECT_EQ(table.count, 16);
    EXPECT_EQ(table.times[15], 1.0f);
    EXPECT_LT(table.times[14], 1.0f);
}

namespace {

// An eight-key gradient with its alpha keys at times of their own.
Gradient EightKeyGradient(int32_t mode)
{
    Gradient gradient;
    std::vector<GradientColorKey> colors;
    std::vector<GradientAlphaKey> alphas;
    for (int32_t index = 0; index < 8; ++index) {
        // Red repeats 0, 0.5, 1, green falls steadily and blue alternates, so neighbouring keys
        // differ in each of the three.
        colors.push_back({ColorRGBAf(float(index % 3) * 0.5f, 1.0f - float(index) / 7.0f, float(index & 1), 1.0f),
                          0.05f + float(index) * 0.125f});
        // index * 5 modulo 8 gives 0, 5, 2, 7, 4, 1, 6, 3: each alpha level once, in jumps. Key 6
        // falls on 0.8 in both lists, so fifteen distinct times remain and the added 1.0 fills the
        // table's sixteen entries exactly.
        alphas.push_back({float((index * 5) % 8) / 7.0f, 0.02f + float(index) * 0.13f});
    }
    gradient.SetKeys(colors.data(), 8, alphas.data(), 8);
    gradient.mode = mode;
    return gradient;
}

bool NearColor(ColorRGBA32 a, ColorRGBA32 b, int32_t tolerance)
{
    // The tolerance applies to each channel by itself, not to the sum of the differences.
    return std::abs(int32_t(a.r) - int32_t(b.r)) <= tolerance && std::abs(int32_t(a.g) - int32_t(b.g)) <= tolerance &&
           std::abs(int32_t(a.b) - int32_t(b.b)) <= tolerance && std::abs(int32_t(a.a) - int32_t(b.a)) <= tolerance;
}

// Whether t lies within two key-time units of one of the gradient's keys.
bool NearAKey(const Gradient& gradient, float t)
{
    // The loop reads eight entries of both lists, so it suits gradients with eight colour and
    // eight alpha keys.
    for (int32_t index = 0; index < 8; ++index)
        if (std::fabs(t - KeyTime(gradient.colorTime[index])) < 3.0f / 65535.0f ||
            std::fabs(t - KeyTime(gradient.alphaTime[index])) < 3.0f / 65535.0f)
            return true;
    return false;
}

}  // namespace

TEST(GradientTableEvaluation, TheTableGivesTheGradientsColoursInBothModes)
{
    for (int32_t mode : {0, 1}) {
        const Gradient gradient = EightKeyGradient(mode);
        GradientTable table;
        gradient.BakeTable(table);
        for (int32_t step = 0; step < 400; step += 4) {
            // The lanes advance by 0.003, from -0.1 to about 1.1, so times before the first key
            // and beyond 1.0 are covered too.
            float times[4];
            for (int lane = 0; lane < 4; ++lane)
                times[lane] = -0.1f + float(step + lane) * (1.2f / 400.0f);
            ColorRGBA32 fromTable[4];
            ColorRGBA32 fromKeys[4];
            if (mode == 0) {
                table.EvaluateBlend4(fromTable, times);
                gradient.EvaluateBlend4(fromKeys, times);
            } else {
                table.EvaluateFixed4(fromTable, times);
                gradient.EvaluateFixed4(fromKeys, times);
            }
            for (int lane = 0; lane < 4; ++lane) {
                // Close to a step, the table and the keys can fall on different sides of it,
                // because their times are rounded differently. One unit of time can then change
                // the whole colour, so these lanes are left out.
                if (mode == 1 && NearAKey(gradient, times[lane]))
                    continue;
                // In blend mode the table interpolates between colours already rounded to 8 bits,
                // which can move a channel a little. In fixed mode it returns a stored colour, so
                // nothing may differ.
                EXPECT_TRUE(NearColor(fromTable[lane], fromKeys[lane], mode == 0 ? 2 : 0))
                    << "mode " << mode << " t " << times[lane] << ": " << fromTable[lane].Word() << " against "
                    << fromKeys[lane].Word();
            }
        }
    }
}

TEST(GradientTableEvaluation, TwoTablesBlendByTheRandomValue)
{
    const Gradient low = EightKeyGradient(0);
    const Gradient high = EightKeyGradient(1);
    GradientTable lowTable;
    GradientTable highTable;
    low.BakeTable(lowTable);
    // This gradient has mode 1, so its table has the lowered sample times. It is therefore passed
    // with the flag true below and evaluated with EvaluateFixed4 for the comparison, while the
    // other uses false and EvaluateBlend4.
    high.BakeTable(highTable);
    const float times[4] = {0.1f, 0.33f, 0.6f, 0.97f};
    for (float r : {0.0f, 0.5f, 0.999f}) {
        const float randoms[4] = {r, r, r, r};
        ColorRGBA32 blended[4];
        GradientTable::EvaluateTwoGradients4(blended, lowTable, false, highTable, true, times, randoms);
        ColorRGBA32 a[4];
        ColorRGBA32 b[4];
        lowTable.EvaluateBlend4(a, times);
        highTable.EvaluateFixed4(b, times);
        // 0.5 gives a weight of 128 and 0.999 gives 255.7, cut to 255. The limit keeps a value of
        // 1 from reaching 256.
        const int32_t weight = std::min(int32_t(r * 256.0f), 255);
        for (int lane = 0; lane < 4; ++lane) {
            // Integer division cuts towards zero, whereas rounding down differs for falling
            // channels: from 200 to 100 at weight 128 the step is -49.5, so -49 here against -50.
            // The tolerance of 1 below absorbs this.
            auto mix = [&](uint8_t x, uint8_t y) { return int32_t(x) + ((int32_t(y) - int32_t(x)) * weight + 128) / 256; };
            const ColorRGBA32 expected(uint8_t(mix(a[lane].r, b[lane].r)), uint8_t(mix(a[lane].g, b[lane].g)),
                                       uint8_t(mix(a[lane].b, b[lane].b)), uint8_t(mix(a[lane].a, b[lane].a)));
            EXPECT_TRUE(NearColor(blended[lane], expected, 1)) << r << " lane " << lane;
        }
        // With weight 0 the added 128 / 256 vanishes in the division, so the first table's colours
        // must come through exactly.
        if (r == 0.0f) {
            for (int lane = 0; lane < 4; ++lane)
                EXPECT_EQ(blended[lane], a[lane]);
        }
    }
}

TEST(GradientTableEvaluation, ZeroSpansOddTimesAndHandMadeCountsStayInTheTable)
{
    // Keys at 1.0 meet the appended 1.0: a segment of zero length.
    Gradient gradient;
    const GradientColorKey colors[] = {{ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 0.0f}, {ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    gradient.SetKeys(colors, 2, alphas, 2);
    GradientTable table;
    gradient.BakeTable(table);
    // The lanes hold the last key's time, a time beyond it, one before the first key, and NaN. No
    // colour is expected of the NaN lane; the evaluation just has to come back.
    const float times[4] = {1.0f, 2.0f, -1.0f, std::nanf("")};
    ColorRGBA32 out[4];
    table.EvaluateBlend4(out, times);
    EXPECT_EQ(out[0], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(out[1], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(out[2], ColorRGBA32(0, 0, 0, 255));
    table.EvaluateFixed4(out, times);
    // Counts that BakeTable does not produce: negative, zero, too small for a segment, and more
    // than the sixteen entries there are. For 40 no colour is checked, the calls only have to
    // return.
    for (int32_t count : {-3, 0, 1, 40}) {
        GradientTable odd = table;
        odd.count = count;
        odd.EvaluateBlend4(out, times);
        odd.EvaluateFixed4(out, times);
        if (count <= 1) {
            // Lane 1 asks for time 2.0, and with at most one sample the first colour is the answer
            // even there. out holds the result of the fixed form, the later of the two calls.
            EXPECT_EQ(out[1], odd.colors[0]) << count;
        }
    }
}
