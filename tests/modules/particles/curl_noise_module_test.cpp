// The curl noise module: the job split and the ranges the jobs cover, the amplitude and remap
// curves with and without perAxis, the octave sums and the frequency floor as the module uses
// them, the scroll, an unsupported dimension mode, the divergence of the flow, the read
// clamps and the animatable settings, non-finite settings, and nested jobs on one worker.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/threads/job_fence.h"
#include "core/threads/job_queue.h"
#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/particle_random.h"
#include "tests/modules/particles/particle_system_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Particles spread through a few lattice cells, seeds 100 + i, at age i / n.
void Spread(ParticleData& data, uint32_t n)
{
    // The three position patterns repeat after 17, 29 and 41 particles. These periods share no
    // factor, so a full position first recurs after 17 x 29 x 41 = 20213 particles, far beyond the
    // counts used here.
    data.Resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        data.position[0].Floats()[i] = -3.0f + 0.37f * float(i % 17);
        data.position[1].Floats()[i] = 2.0f - 0.23f * float(i % 29);
        data.position[2].Floats()[i] = 0.11f * float(i % 41) - 1.0f;
        for (int axis = 0; axis < 3; ++axis)
            data.animatedVelocity[axis].Floats()[i] = 0.0f;
        // The tests recompute a particle's random draw from this same 100 + i, so changing the
        // seeds here means changing them there too.
        data.randomSeed.Words()[i] = 100 + i;
        // The age stays below 1: with 40 particles the last one is at 39 / 40 = 0.975.
        data.ageFraction.Floats()[i] = float(i) / float(n);
        data.inverseStartLifetime.Floats()[i] = 1.0f;
    }
}

// Runs one update over [first, n) on freshly spread particles and returns the velocities of all n,
// so entries below first show whether the update left them alone. The module is taken by reference
// because an update moves its scroll offset: a second call with the same module starts from the
// offset the first one left.
std::vector<Vector3f> Flow(CurlNoiseModule& module, const MainModule& main, uint32_t n, uint32_t first = 0,
                           float dt = 0.02f)
{
    ParticleData data;
    Spread(data, n);
    // The update takes four step lengths; giving them one value makes the result independent of
    // which of the four a particle uses.
    const float steps[4] = {dt, dt, dt, dt};
    module.Update(main, data, first, n, 0.0f, steps);
    std::vector<Vector3f> out;
    for (uint32_t i = 0; i < n; ++i)
        out.emplace_back(data.animatedVelocity[0].Floats()[i], data.animatedVelocity[1].Floats()[i],
                         data.animatedVelocity[2].Floats()[i]);
    return out;
}

// Makes a curve whose value is drawn between low and high. Each side is a single key, so age has
// no influence, and the scalar 1 leaves the keys' values unscaled: with low 0 and high 2 a draw of
// 0.25 gives 0.5.
void TwoConstants(MinMaxCurve& curve, float low, float high)
{
    curve.minCurve.keys.Resize(0);
    curve.minCurve.keys.PushBack(Keyframe(0.0f, low));
    curve.maxCurve.keys.Resize(0);
    curve.maxCurve.keys.PushBack(Keyframe(0.0f, high));
    curve.mode = MinMaxCurve::TwoConstants;
    curve.SetScalar(1.0f);
}

TEST(CurlNoiseJobSplitTest, RangesBecomeNearlyEqualChunksOfAtMost500)
{
    struct Case {
        uint32_t n;
        std::vector<uint32_t> sizes;
    };
    // The job count is n / 500 rounded up, and the chunk is n / jobs rounded up to a multiple of
    // four. For 501 that is two jobs and 250.5 raised to 252, leaving 249 for the last; for 1001
    // it is three jobs and 333.7 raised to 336, leaving 329.
    const Case cases[] = {{1, {1}},       {4, {4}},           {500, {500}},          {501, {252, 249}},
                          {1000, {500, 500}}, {1001, {336, 336, 329}}, {2000, {500, 500, 500, 500}}};
    for (const Case& c : cases) {
        const uint32_t jobs = CurlNoiseModule::JobCount(c.n);
        const uint32_t chunk = CurlNoiseModule::JobChunk(c.n);
        ASSERT_EQ(jobs, c.sizes.size()) << c.n;
        // A chunk that is a multiple of four makes each job begin at a multiple of four from the
        // start of the range, so no group of four is shared by two jobs.
        EXPECT_EQ(chunk % 4, 0u) << c.n;
        for (uint32_t j = 0; j < jobs; ++j)
            EXPECT_EQ(std::min(c.n, (j + 1) * chunk) - j * chunk, c.sizes[j]) << c.n << " job " << j;
    }
}

TEST(CurlNoiseModuleTest, ALaterRangeIsCoveredOnceFromItsFirstIndex)
{
    CurlNoiseModule module;
    MainModule main;
    main.randomSeed = 77;
    const uint32_t n = 1300;
    const std::vector<Vector3f> whole = Flow(module, main, n);
    // Starting at 600 leaves 700 particles, which split into two jobs where 1300 split into three,
    // so the chunk borders fall on different particles in the two runs.
    const std::vector<Vector3f> later = Flow(module, main, n, 600);
    uint32_t moved = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Particles before the first index must keep the zero they were given; a job starting too
        // early would show up here.
        if (i < 600) {
            EXPECT_EQ(later[i].x, 0.0f) << i;
            EXPECT_EQ(later[i].y, 0.0f) << i;
            EXPECT_EQ(later[i].z, 0.0f) << i;
            continue;
        }
        // Each particle's flow is its own: the same whichever jobs the range was split into.
        EXPECT_EQ(later[i].x, whole[i].x) << i;
        EXPECT_EQ(later[i].y, whole[i].y) << i;
        EXPECT_EQ(later[i].z, whole[i].z) << i;
        // Counts particles with a real flow, because two runs that both produced zeros would pass
        // the comparisons above. Of the 700 compared, more than 650 must have moved.
        moved += whole[i].x != 0.0f ? 1u : 0u;
    }
    EXPECT_GT(moved, 650u);
}

TEST(CurlNoiseModuleTest, WithoutPerAxisOneDrawAndTheXCurvesServeEveryAxis)
{
    MainModule main;
    CurlNoiseModule plain;
    // The flow with the default amplitude is the yardstick: the other modules in this test differ
    // from it only by their amplitude curves, so their results are this flow times a factor.
    const std::vector<Vector3f> unit = Flow(plain, main, 40);

    CurlNoiseModule random;
    TwoConstants(random.amplitudeX, 0.0f, 2.0f);
    // These values are large so that a y or z curve read by mistake would be unmistakable in the
    // result.
    random.amplitudeY.SetScalar(1000.0f);
    random.amplitudeZ.SetScalar(-1000.0f);
    const std::vector<Vector3f> scaled = Flow(random, main, 40);
    for (uint32_t i = 0; i < 40; ++i) {
        // Repeats the draw from the particle's seed and the module's offset. The curve runs from 0
        // to 2, so a draw of 0.3 means an amplitude of 0.6, and the same factor must appear on x,
        // y and z.
        const float draw = ParticleRandom::ForUse(100 + i, CurlNoiseModule::SeedOffset);
        const float amplitude = 2.0f * draw;
        EXPECT_NEAR(scaled[i].x, amplitude * unit[i].x, 1e-5f) << i;
        EXPECT_NEAR(scaled[i].y, amplitude * unit[i].y, 1e-5f) << i;
        EXPECT_NEAR(scaled[i].z, amplitude * unit[i].z, 1e-5f) << i;
    }

    // With perAxis each axis has its own curve: z from the first draw, x from the third.
    CurlNoiseModule perAxis;
    perAxis.perAxis = 1;
    perAxis.amplitudeX.SetScalar(2.0f);
    perAxis.amplitudeY.SetScalar(0.0f);
    // Between 0 and 1 the amplitude equals the draw itself, so the z check below shows directly
    // which draw the axis took. The x and y curves are constants and do not depend on theirs.
    TwoConstants(perAxis.amplitudeZ, 0.0f, 1.0f);
    const std::vector<Vector3f> separate = Flow(perAxis, main, 40);
    for (uint32_t i = 0; i < 40; ++i) {
        EXPECT_NEAR(separate[i].x, 2.0f * unit[i].x, 1e-5f) << i;
        EXPECT_EQ(separate[i].y, 0.0f) << i;
        const float first = ParticleRandom::ForUse(100 + i, CurlNoiseModule::SeedOffset);
        EXPECT_NEAR(separate[i].z, first * unit[i].z, 1e-5f) << i;
    }
}

TEST(CurlNoiseModuleTest, DefaultRemapCurvesKeepTheFlowAndRemapAndScrollUseTheMaxCurve)
{
    MainModule main;
    CurlNoiseModule plain;
    const std::vector<Vector3f> unit = Flow(plain, main, 40);

    CurlNoiseModule remapped;
    remapped.remapOn = 1;
    // Without perAxis the y and z remap curves are never read.
    remapped.remapCurveY.SetScalar(0.0f);
    // A zero curve would wipe out its axis if it were read, so the y and z comparisons below would
    // fail.
    remapped.remapCurveZ.SetScalar(0.0f);
    // Random factor 1 takes the max curve of two.
    remapped.remapCurveX.mode = MinMaxCurve::TwoCurves;
    // With the minimum curve at zero, any random factor below 1 would shrink the result: a factor
    // of 0.5 would halve the remap output.
    remapped.remapCurveX.minCurve.keys.Resize(0);
    remapped.remapCurveX.minCurve.keys.PushBack(Keyframe(0.0f, 0.0f));
    remapped.remapCurveX.SetScalar(1.0f);
    const std::vector<Vector3f> same = Flow(remapped, main, 40);
    // The raw flow within +-2f comes back unchanged, beyond it the remap saturates; the
    // amplitude 1 / f scales both.
    const float bound = 2.0f;
    // For example, a flow of 1.2 is expected back as 1.2 and a flow of 2.3 as 2.
    for (uint32_t i = 0; i < 40; ++i) {
        EXPECT_NEAR(same[i].x, std::clamp(unit[i].x, -bound, bound), 1e-4f) << i;
        EXPECT_NEAR(same[i].y, std::clamp(unit[i].y, -bound, bound), 1e-4f) << i;
        EXPECT_NEAR(same[i].z, std::clamp(unit[i].z, -bound, bound), 1e-4f) << i;
    }

    CurlNoiseModule scrolling;
    TwoConstants(scrolling.scrollRate, 0.0f, 3.0f);
    Flow(scrolling, main, 4, 0, 0.5f);
    // The step is 0.5 s and the upper constant 3, so one update moves the offset by 3 x 0.5 = 1.5.
    // It moves once an update, not once for each of the four particles, and no random draw lowers
    // it.
    EXPECT_FLOAT_EQ(scrolling.scrollOffset, 1.5f);
    scrolling.ResetScroll();
    EXPECT_EQ(scrolling.scrollOffset, 0.0f);
}

TEST(CurlNoiseModuleTest, OneOctaveOrGainZeroGiveTheSameFlow)
{
    MainModule main;
    CurlNoiseModule one;
    const std::vector<Vector3f> single = Flow(one, main, 24);
    CurlNoiseModule silent;
    silent.fractalOctaves = 4;
    // With no gain the three further octaves add nothing, so the result must equal the single
    // octave exactly, with no tolerance.
    silent.octaveGain = 0.0f;
    const std::vector<Vector3f> quiet = Flow(silent, main, 24);
    CurlNoiseModule loud;
    // Keeps the default gain as the counter-check: if the octave count were ignored, the equality
    // of the other two would hold for the wrong reason.
    loud.fractalOctaves = 4;
    const std::vector<Vector3f> octaves = Flow(loud, main, 24);
    uint32_t differs = 0;
    for (uint32_t i = 0; i < 24; ++i) {
        EXPECT_EQ(quiet[i].x, single[i].x) << i;
        EXPECT_EQ(quiet[i].y, single[i].y) << i;
        EXPECT_EQ(quiet[i].z, single[i].z) << i;
        differs += octaves[i].x != single[i].x ? 1u : 0u;
    }
    EXPECT_GT(differs, 20u);
}

TEST(CurlNoiseModuleTest, AFrequencyBelowTheFloorIsUsedAsTheFloorAndDampsTheAmplitude)
{
    MainModule main;
    CurlNoiseModule floored;
    floored.latticeFrequency = CurlNoiseModule::FrequencyMin;
    const std::vector<Vector3f> atFloor = Flow(floored, main, 16);
    CurlNoiseModule below;
    // Far below the floor, so the module has to use the floor both for the lattice and for the
    // damping; only then does the flow match the first module bit for bit.
    below.latticeFrequency = 1e-9f;
    const std::vector<Vector3f> tiny = Flow(below, main, 16);
    CurlNoiseModule undamped;
    undamped.latticeFrequency = 1e-9f;
    undamped.dampByFrequency = 0;
    const std::vector<Vector3f> loud = Flow(undamped, main, 16);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(tiny[i].x, atFloor[i].x) << i;
        EXPECT_EQ(tiny[i].z, atFloor[i].z) << i;
        // Damping divides the amplitude by the frequency in use, so multiplying by the floor has
        // to give back the undamped flow. The tolerance is relative to the flow, with a tiny
        // constant for values close to zero.
        EXPECT_NEAR(tiny[i].y * CurlNoiseModule::FrequencyMin, loud[i].y, 1e-6f * std::fabs(loud[i].y) + 1e-12f) << i;
    }
}

TEST(CurlNoiseModuleTest, AnUnsupportedDimensionModeReportsOnceAnUpdateAndAddsNoFlow)
{
    MainModule main;
    CurlNoiseModule module;
    module.noiseDimensionMode = 5;
    // Has to exist before the first update, so that the reports of both updates are counted.
    ReportCapture reports;
    for (int update = 0; update < 2; ++update) {
        const std::vector<Vector3f> flow = Flow(module, main, 8);
        for (const Vector3f& v : flow)
            EXPECT_EQ(v.x + v.y + v.z, 0.0f);
    }
    // Two updates of eight particles give two reports: the mode is reported for the update, not
    // for each particle.
    EXPECT_EQ(reports.CountContaining({"noise dimension mode"}), 2u);
}

TEST(CurlNoiseModuleTest, TheThreeDimensionalFlowHasNoDivergence)
{
    MainModule main;
    CurlNoiseModule module;
    module.dampByFrequency = 0;
    const float h = 1e-2f;
    // Around each grid point: the point +- h along each axis.
    const Vector3f axes[3] = {Vector3f(h, 0, 0), Vector3f(0, h, 0), Vector3f(0, 0, h)};
    ParticleData data;
    // Holds 4 x 4 x 4 centres with six points each, 384 in all. Within a group of six the point
    // centre + axis is at 2 x along and centre - axis at 2 x along + 1; the difference below
    // relies on this order.
    std::vector<Vector3f> points;
    for (int gx = 0; gx < 4; ++gx)
        for (int gy = 0; gy < 4; ++gy)
            for (int gz = 0; gz < 4; ++gz) {
                const Vector3f centre(-1.3f + 0.9f * float(gx), 0.7f * float(gy) - 2.1f, 1.1f * float(gz) + 0.35f);
                for (const Vector3f& axis : axes) {
                    points.push_back(centre + axis);
                    points.push_back(centre - axis);
                }
            }
    const uint32_t n = uint32_t(points.size());
    // Fills in seeds, ages and zero velocities; only the positions are then replaced, so this has
    // to come first.
    Spread(data, n);
    for (uint32_t i = 0; i < n; ++i) {
        data.position[0].Floats()[i] = points[i].x;
        data.position[1].Floats()[i] = points[i].y;
        data.position[2].Floats()[i] = points[i].z;
    }
    const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    module.Update(main, data, 0, n, 0.0f, steps);
    auto flow = [&](uint32_t i, int axis) { return data.animatedVelocity[axis].Floats()[i]; };
    double divergence = 0.0;
    double gradient = 0.0;
    // Each step takes one centre's group of six points.
    for (uint32_t centre = 0; centre < n; centre += 6) {
        double div = 0.0;
        for (int along = 0; along < 3; ++along) {
            for (int component = 0; component < 3; ++component) {
                // A central difference: the flow at +h minus the flow at -h, divided by 2h. The
                // values are widened to double before subtracting, since neighbouring points give
                // nearly equal flows.
                const double partial =
                    (double(flow(centre + 2 * along, component)) - double(flow(centre + 2 * along + 1, component))) /
                    (2.0 * h);
                gradient += partial * partial;
                // Only the derivative of a component along its own axis counts towards the
                // divergence, while all nine partials feed the gradient.
                if (component == along)
                    div += partial;
            }
        }
        divergence += div * div;
    }
    // The divergence of a curl is zero in theory, but finite steps and float rounding leave a
    // remainder. It is therefore measured against the size of the gradient, and one percent is
    // allowed.
    EXPECT_LT(std::sqrt(divergence), 0.01 * std::sqrt(gradient));
    EXPECT_GT(gradient, 0.0);
}

TEST(CurlNoiseModuleTest, NonFiniteSettingsGiveNonFiniteFlowsWithoutFailing)
{
    MainModule main;
    for (int32_t setting = 0; setting < 6; ++setting) {
        // A new module for each case, so that one NaN cannot carry over into the next setting.
        CurlNoiseModule module;
        const float nan = std::nanf("");
        switch (setting) {
        case 0: module.amplitudeX.SetScalar(nan); break;
        case 1: module.latticeFrequency = nan; break;
        // The gain and the lacunarity only matter beyond the first octave, so these two cases also
        // raise the octave count.
        case 2: module.octaveGain = nan; module.fractalOctaves = 3; break;
        case 3: module.octaveLacunarity = nan; module.fractalOctaves = 3; break;
        case 4: module.scrollRate.SetScalar(nan); break;
        // The remap curve has to be switched on, or its NaN would never reach the flow.
        default: module.remapOn = 1; module.remapCurveX.SetScalar(nan); break;
        }
        const std::vector<Vector3f> flow = Flow(module, main, 12);
        // A NaN frequency is floored like any other below the floor.
        EXPECT_EQ(std::isfinite(flow[3].x + flow[3].y + flow[3].z), setting == 1) << setting;
    }
}

class CurlNoiseSystemTest : public ParticleSystemTest {};

TEST_F(CurlNoiseSystemTest, AReadClampsTheSettingsAndPropertyWritesDoNot)
{
    ParticleSystem* source = MakeSystem("source");
    CurlNoiseModule& written = *source->curlNoise;
    written.enabled = 1;
    written.perAxis = 1;
    written.amplitudeX.SetScalar(std::nanf(""));
    written.amplitudeY.SetScalar(1e9f);
    written.latticeFrequency = 1e-7f;
    written.fractalOctaves = 9;
    written.octaveGain = 3.0f;
    written.octaveLacunarity = 0.5f;
    written.noiseDimensionMode = -1;
    written.scrollRate.SetScalar(-1e9f);
    written.remapOn = 1;
    // The values were put straight into the fields, so the stream carries them out of range and
    // the clamping seen below belongs to the read.
    const std::vector<uint8_t> bytes = Write(*source);
    ParticleSystem* read = MakeSystem("read");
    ASSERT_TRUE(ReadStream(*read, bytes, false));
    // A reference into the system, so the checks after the second read see the new values through
    // it.
    const CurlNoiseModule& module = *read->curlNoise;
    EXPECT_TRUE(module.IsEnabled());
    EXPECT_EQ(module.perAxis, 1u);
    EXPECT_EQ(module.remapOn, 1u);
    // A NaN scalar ends at the lower bound, while the oversized one below ends at the upper bound.
    EXPECT_EQ(module.amplitudeX.scalar, CurlNoiseModule::ScalarMin);
    EXPECT_EQ(module.amplitudeY.scalar, CurlNoiseModule::ScalarMax);
    EXPECT_EQ(module.latticeFrequency, CurlNoiseModule::FrequencyLow);
    EXPECT_EQ(module.fractalOctaves, 4);
    EXPECT_EQ(module.octaveGain, 1.0f);
    EXPECT_EQ(module.octaveLacunarity, 1.0f);
    EXPECT_EQ(module.noiseDimensionMode, 0);
    EXPECT_EQ(module.scrollRate.scalar, CurlNoiseModule::ScalarMin);
    // The remap curve came through whole: the default line from RemapLow to 1.
    ASSERT_EQ(module.remapCurveX.maxCurve.keys.Size(), 2u);
    EXPECT_EQ(module.remapCurveX.maxCurve.keys[0].value, CurlNoiseModule::RemapLow);

    // The second round drives the octaves, lacunarity, dimension mode and frequency past the
    // opposite ends of their ranges.
    written.fractalOctaves = 0;
    written.octaveLacunarity = 9.0f;
    written.noiseDimensionMode = 7;
    written.latticeFrequency = 1e9f;
    ASSERT_TRUE(ReadStream(*read, Write(*source), false));
    EXPECT_EQ(module.fractalOctaves, 1);
    EXPECT_EQ(module.octaveLacunarity, CurlNoiseModule::LacunarityMax);
    EXPECT_EQ(module.noiseDimensionMode, 2);
    EXPECT_EQ(module.latticeFrequency, CurlNoiseModule::ScalarMax);

    ParticlePropertyAccessor& accessor = CurlNoiseModule::PropertyAccessor();
    for (int32_t index = 0; index < CurlNoiseModule::PropertyCount; ++index) {
        // Index 4 is a flag held as 0 or 1, so it gets 1. The others get distinct negative values,
        // such as -12 for index 5, which a read would have clamped for several of them.
        const float value = index == 4 ? 1.0f : -7.0f - float(index);
        accessor.Set(*read, index, value);
        EXPECT_EQ(accessor.Get(*read, index), value) << index;
    }
    EXPECT_EQ(read->curlNoise->octaveGain, -12.0f);
    accessor.Set(*read, 4, 0.0f);
    EXPECT_EQ(read->curlNoise->dampByFrequency, 0u);
    EXPECT_EQ(accessor.Get(*read, 11), 0.0f);
}

TEST_F(CurlNoiseSystemTest, PlayingFromTheStartResetsTheScroll)
{
    ParticleSystem* system = MakeSystem();
    // Set by hand, so that the zero afterwards can only come from the start of playing.
    system->curlNoise->scrollOffset = 4.0f;
    system->Play(true);
    EXPECT_EQ(system->curlNoise->scrollOffset, 0.0f);
}

// Runs one update of 2000 particles inside a job, as the system's update job does.
struct NestedUpdate {
    CurlNoiseModule module;
    MainModule main;
    ParticleData data;
    // The queue takes a plain function and a pointer, so the object arrives untyped. It must stay
    // alive until the job's fence has been synced.
    static void Run(void* self)
    {
        NestedUpdate& update = *static_cast<NestedUpdate*>(self);
        const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
        // By the job split, 2000 particles make four jobs of 500, scheduled while this job itself
        // is still running.
        update.module.Update(update.main, update.data, 0, update.data.ParticleCount(), 0.0f, steps);
    }
};

TEST_F(CurlNoiseSystemTest, NestedJobsFinishWithOneWorkerThread)
{
    // Creates a queue with one worker only when none exists, and remembers this so that a queue
    // belonging to someone else is not destroyed at the end.
    const bool ownQueue = JobQueue::Get() == nullptr;
    if (ownQueue)
        JobQueue::CreateMain("curl noise test", 1);
    NestedUpdate update;
    Spread(update.data, 2000);
    JobFence fence;
    JobQueue::Get()->ScheduleJobWithoutDependency(fence, &NestedUpdate::Run, &update, 0);
    // The job writes into update, so its velocities may be read only after this wait.
    fence.Sync();
    // The same particles and step, updated from the test's own thread, serve as the reference.
    const std::vector<Vector3f> inline_ = [] {
        CurlNoiseModule module;
        MainModule main;
        return Flow(module, main, 2000);
    }();
    // Steps of 97 sample 21 particles that fall in all four chunks of 500 and at all four
    // positions within a group of four.
    for (uint32_t i = 0; i < 2000; i += 97)
        EXPECT_EQ(update.data.animatedVelocity[1].Floats()[i], inline_[i].y) << i;
    if (ownQueue)
        DestroyMainJobQueue();
}

}  // namespace
