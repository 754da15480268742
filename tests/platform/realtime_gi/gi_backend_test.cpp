// The backend: the fixed update rule computed by hand, both modes, the sorted id arrays, the
// refusal switches and the allocator at zero live blocks once everything is destroyed.

#include "platform/realtime_gi/realtime_gi_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The record starts zeroed, so apart from the first header byte the id is all zeros, and two
// records differ in id only through idByte. The sizes are copied in as raw bytes at the library's
// own offsets, which avoids writing through a cast int32_t pointer.
GIDescriptorRecord Descriptor(uint8_t idByte, int32_t width, int32_t height)
{
    GIDescriptorRecord descriptor = {};
    descriptor.header[0] = idByte;
    std::memcpy(descriptor.header + GIHeader::DescriptorOutputWidth, &width, 4);
    std::memcpy(descriptor.header + GIHeader::DescriptorOutputHeight, &height, 4);
    return descriptor;
}

// Built like Descriptor, with the probe count as the one size in the header. The caller must pass
// the same count to CreateProbeSetObject and size the coefficient array from it.
GIProbeSetRecord ProbeSet(uint8_t idByte, int32_t probes)
{
    GIProbeSetRecord record = {};
    record.header[0] = idByte;
    std::memcpy(record.header + GIHeader::ProbeSetProbeCount, &probes, 4);
    return record;
}

// Six faces of one texel: the mean is (0.5, 0.25, 1, 1).
std::vector<float> Environment()
{
    std::vector<float> texels;
    // Red is 1 on faces 0 to 2 and 0 on faces 3 to 5, so its mean is 3 / 6 = 0.5. The other
    // channels hold one value across the six faces, which is then also their mean.
    for (int32_t face = 0; face < 6; ++face)
        for (float value : {face < 3 ? 1.0f : 0.0f, 0.25f, 1.0f, 1.0f})
            texels.push_back(value);
    return texels;
}

// Records the order in which the consumer ran commands.
struct OrderCommand final : GICommand {
    OrderCommand(std::vector<int32_t>* order, int32_t value) : order(order), value(value) {}
    bool Run(GIUpdateObject&) override
    {
        order->push_back(value);
        return true;
    }
    // Borrowed from the test, so the vector has to outlive the backend that runs the commands. Run
    // appends without a lock, so the test may read the vector only after it has waited for the
    // consumer.
    std::vector<int32_t>* order;
    int32_t value;
};

// The parameter picks the mode: false runs the backend synchronously, true asynchronously. Each
// test body holds its backend as a local, so it is destroyed before TearDown compares the block
// counts.
class GIBackendTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { live = GILiveBlockCount(); }
    void TearDown() override
    {
        // Refusal switches are global to the library, so one left on by an assertion that ended a
        // test early would make the next test fail.
        GIClearRefusals();
        EXPECT_EQ(GILiveBlockCount(), live);
    }
    GIBackendCreation Creation()
    {
        GIBackendCreation creation = GIDefaultBackendCreation(nullptr);
        creation.asynchronous = GetParam() ? 1 : 0;
        return creation;
    }
    // Live blocks before the test body ran. Comparing with this number rather than with 0 keeps
    // blocks held elsewhere in the process out of the result.
    int64_t live = 0;
};

TEST_P(GIBackendTest, AnUpdateWritesTheFixedRuleAndNothingWhenNothingChanged)
{
    GIBackendBase backend(Creation());
    const GIDescriptorRecord descriptor = Descriptor(7, 2, 1);
    // The rule gives no negative values here, so a -1 that survives marks a float the update did
    // not write.
    std::vector<float> output(2 * 4, -1.0f);
    GIOutputDescription* outputs = backend.CreateSystemOutputs(descriptor, output.data(), 6);
    GISystemBase* system = backend.CreateSystemObject(descriptor, nullptr, 1);
    ASSERT_NE(outputs, nullptr);
    ASSERT_NE(system, nullptr);
    system->outputs = outputs;
    // The second texel is chosen for simple fractions: 51 / 255 = 0.2 and 102 / 255 = 0.4. Its
    // blue albedo is 0 while its blue emission is 255, so the blue result can come from emission
    // alone.
    const uint8_t albedo[8] = {255, 255, 255, 255, 51, 102, 0, 255};
    const uint8_t emission[8] = {0, 0, 0, 0, 0, 0, 255, 0};
    system->SetInputTexels(albedo, emission);
    ASSERT_TRUE(backend.AddSystem(system));
    EXPECT_FALSE(backend.AddSystem(system)) << "an id already held";
    std::vector<float> coefficients(2 * GIProbeFloats, -1.0f);
    GIProbeSetBase* probes = backend.CreateProbeSetObject(ProbeSet(9, 2), nullptr, 2, coefficients.data());
    ASSERT_TRUE(backend.AddProbeSet(probes));
    const std::vector<float> environment = Environment();
    backend.SetEnvironment(1, 1, environment.data());

    backend.Update();
    // In asynchronous mode the output may still be unwritten when Update returns, so the arrays
    // and flags are read only after this wait. The same lines serve both modes.
    backend.WaitForPendingWork();
    // The expected colour is environment mean times albedo plus emission. Texel 0 is white without
    // emission and shows the mean itself; texel 1 gives 0.5 * 0.2 = 0.1 in red, 0.25 * 0.4 = 0.1
    // in green and 1 * 0 + 1 = 1 in blue.
    const float expected[8] = {0.5f, 0.25f, 1.0f, 1.0f, 0.5f * 0.2f, 0.25f * 0.4f, 1.0f, 1.0f};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(output[size_t(i)], expected[i]) << i;
    EXPECT_TRUE(system->OutputChanged());
    // Taking the flag also clears it, which is why the check after the second update needs no
    // acknowledgement for the probes. The system's flag stays up until AcknowledgeOutputChange.
    EXPECT_TRUE(probes->TakeCoefficientsChanged());
    for (int32_t probe = 0; probe < 2; ++probe)
        for (int32_t i = 0; i < GIProbeFloats; ++i) {
            // Red, green and blue start at floats 0, 9 and 18 of a probe. Only these three carry
            // the environment mean, times the library's factor; the rest must be written as 0, not
            // left at -1.
            const float mean = i == 0 ? 0.5f : i == 9 ? 0.25f : i == 18 ? 1.0f : 0.0f;
            EXPECT_FLOAT_EQ(coefficients[size_t(probe * GIProbeFloats + i)], mean * GIProbeCoefficientFactor) << i;
        }

    // Nothing changed: nothing written.
    system->AcknowledgeOutputChange();
    // Puts the marker back: a second write would turn output[0] into 0.5 again.
    output.assign(output.size(), -1.0f);
    backend.Update();
    backend.WaitForPendingWork();
    EXPECT_EQ(output[0], -1.0f);
    EXPECT_FALSE(system->OutputChanged());
    EXPECT_FALSE(probes->TakeCoefficientsChanged());
    // An update that finds nothing to write is still counted.
    EXPECT_EQ(backend.UpdateCount(), 2);

    EXPECT_TRUE(backend.IsSystemInUse(system->id));
    // The outputs were created apart from the system and are released by their own call. The probe
    // set stays in the backend, whose destruction has to free it for TearDown's count to match.
    backend.ReleaseOutputs(outputs);
    backend.RemoveSystem(system->id);
    EXPECT_FALSE(backend.IsSystemInUse(system->id));
}

TEST_P(GIBackendTest, TheSortedIdArraysFollowAddsAndRemoves)
{
    GIBackendBase backend(Creation());
    // Added out of order on purpose: the ids must read 1, 3, 5 whatever the order of the adds.
    for (uint8_t id : {5, 1, 3})
        ASSERT_TRUE(backend.AddSystem(backend.CreateSystemObject(Descriptor(id, 1, 1), nullptr, 1)));
    GIUpdateObject& update = backend.UpdateObject();
    ASSERT_EQ(update.SystemCount(), 3);
    EXPECT_EQ(update.SystemIds()[0].bytes[0], 1);
    EXPECT_EQ(update.SystemIds()[2].bytes[0], 5);
    // SystemPositions runs parallel to the sorted ids and gives the argument for SystemAt. Sorted
    // entry 1 is id 3, so following its position must lead to the system with that id.
    EXPECT_EQ(update.SystemAt(update.SystemPositions()[1])->id.bytes[0], 3);
    Hash128 three;
    three.bytes[0] = 3;
    backend.RemoveSystem(three);
    ASSERT_EQ(update.SystemCount(), 2);
    // With 3 gone the ids are 1 and 5, so entry 1 must now lead to 5. A position left over from
    // before the removal would lead elsewhere.
    EXPECT_EQ(update.SystemAt(update.SystemPositions()[1])->id.bytes[0], 5);
}

TEST_P(GIBackendTest, EachRefusalFailsOnlyItsCall)
{
    GIBackendBase backend(Creation());
    const GIDescriptorRecord descriptor = Descriptor(2, 1, 1);
    float texels[4];
    // A switch stays on until GIClearRefusals, so the three set here add up; each call below is
    // made right after its own switch goes on.
    GISetRefusal(GIRefusal::CreateOutputs, true);
    EXPECT_EQ(backend.CreateSystemOutputs(descriptor, texels, 6), nullptr);
    GISetRefusal(GIRefusal::CreateSystem, true);
    EXPECT_EQ(backend.CreateSystemObject(descriptor, nullptr, 1), nullptr);
    GISetRefusal(GIRefusal::CreateProbeSet, true);
    EXPECT_EQ(backend.CreateProbeSetObject(ProbeSet(1, 1), nullptr, 1, texels), nullptr);
    GIClearRefusals();
    GISystemBase* system = backend.CreateSystemObject(descriptor, nullptr, 1);
    GIProbeSetBase* probes = backend.CreateProbeSetObject(ProbeSet(1, 1), nullptr, 1, texels);
    GISetRefusal(GIRefusal::AddSystem, true);
    GISetRefusal(GIRefusal::AddProbeSet, true);
    // A refused add leaves the object with the caller. The probe set is offered again below and
    // then belongs to the backend, while the system has to be destroyed by hand.
    EXPECT_FALSE(backend.AddSystem(system));
    EXPECT_FALSE(backend.AddProbeSet(probes));
    GIClearRefusals();
    EXPECT_TRUE(backend.AddProbeSet(probes));
    GIBackendBase::DestroySystemObject(system);
}

// Keeps the library's reports for one test and puts back the hooks it found.
struct ReportCollector final : GIHooks {
    // The initializer reads the registered hooks before the body replaces them; the other way
    // round, previous would point at this object.
    ReportCollector() : previous(GIRegisteredHooks()) { GIRegisterHooks(this); }
    ~ReportCollector() override { GIRegisterHooks(previous); }
    void Report(int32_t level, const char* text) override { reports.push_back(std::to_string(level) + " " + text); }
    std::vector<std::string> reports;
    GIHooks* previous;
};

TEST_P(GIBackendTest, ARunToCompletionRequestCountsTheUpdatesLeftUntilItIsWithdrawn)
{
    GIBackendBase backend(Creation());
    const GIDescriptorRecord descriptor = Descriptor(4, 1, 1);
    std::vector<float> output(4, -1.0f);
    GIOutputDescription* outputs = backend.CreateSystemOutputs(descriptor, output.data(), 6);
    GISystemBase* system = backend.CreateSystemObject(descriptor, nullptr, 1);
    GISystemBase* unattached = backend.CreateSystemObject(Descriptor(5, 1, 1), nullptr, 1);
    ASSERT_TRUE(backend.AddSystem(system));
    ASSERT_TRUE(backend.AddSystem(unattached));
    system->outputs = outputs;
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t black[4] = {0, 0, 0, 255};
    system->SetInputTexels(white, black);
    EXPECT_EQ(system->PendingWorkCount(), 0) << "no request, no promise of work";
    // Waiting inside the helper lets the counts below be read at once in either mode.
    auto update = [&] {
        backend.Update();
        backend.WaitForPendingWork();
    };

    // The inputs set above have not been written by an update yet, so the request starts with one
    // update to go.
    EXPECT_TRUE(system->RequestRunToCompletion(GIRunToCompletion));
    EXPECT_TRUE(system->IsRunningToCompletion());
    EXPECT_EQ(system->PendingWorkCount(), 1);
    // No update writes a system without an output, so it has nothing left to finish.
    EXPECT_TRUE(unattached->RequestRunToCompletion(GIRunToCompletion));
    EXPECT_EQ(unattached->PendingWorkCount(), 0);
    update();
    EXPECT_EQ(system->PendingWorkCount(), 0);
    EXPECT_TRUE(system->OutputChanged());
    update();
    EXPECT_EQ(system->PendingWorkCount(), 0) << "the count never goes below 0";

    // While the request stands, new inputs are work again until an update writes them.
    system->SetInputTexels(black, white);
    EXPECT_EQ(system->PendingWorkCount(), 1);
    update();
    EXPECT_EQ(system->PendingWorkCount(), 0);
    // Albedo is black and emission white, so the result is 0 + 1 = 1 whatever the environment is.
    EXPECT_EQ(output[0], 1.0f) << "the emission the inputs gave";

    // Withdrawn: the count is dropped and new inputs promise nothing.
    system->SetInputTexels(white, black);
    // The inputs set just before had raised the count to 1 again, so this shows that withdrawing
    // drops work still outstanding.
    EXPECT_TRUE(system->RequestRunToCompletion(GIRunNormally));
    EXPECT_FALSE(system->IsRunningToCompletion());
    EXPECT_EQ(system->PendingWorkCount(), 0);
    system->SetInputTexels(black, white);
    EXPECT_EQ(system->PendingWorkCount(), 0);

    // Another value is refused with a report and leaves the request as it was.
    {
        // The inner scope ends the collector's life here, so the earlier hooks are back for the
        // rest of the test.
        ReportCollector collector;
        EXPECT_FALSE(system->RequestRunToCompletion(2));
        ASSERT_EQ(collector.reports.size(), 1u);
        EXPECT_EQ(collector.reports[0], "16 Unknown run-to-completion request 2");
    }
    EXPECT_FALSE(system->IsRunningToCompletion());
    EXPECT_EQ(system->PendingWorkCount(), 0);

    backend.ReleaseOutputs(outputs);
}

INSTANTIATE_TEST_SUITE_P(Modes, GIBackendTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Asynchronous" : "Synchronous"; });

TEST(GIBackendAsynchronousTest, TheConsumerRunsCommittedCommandsInOrder)
{
    const int64_t live = GILiveBlockCount();
    std::vector<int32_t> order;
    {
        GIBackendCreation creation = GIDefaultBackendCreation(nullptr);
        creation.asynchronous = 1;
        GIBackendBase backend(creation);
        GIUpdateObject& update = backend.UpdateObject();
        EXPECT_TRUE(update.IsAsynchronous());
        // Reserve hands out raw storage, the command is built in it, and Commit then releases it
        // to the consumer, so construction has to be complete first. The consumer is woken after
        // commands 9, 19 and so on up to 99; the last command is thus followed by a wake and none
        // is left waiting.
        for (int32_t i = 0; i < 100; ++i) {
            new (update.Reserve(sizeof(OrderCommand))) OrderCommand(&order, i);
            update.Commit();
            if (i % 10 == 9)
                update.Wake(1);
        }
        backend.WaitForPendingWork();
        EXPECT_FALSE(backend.IsBusy());
    }
    ASSERT_EQ(order.size(), 100u);
    for (int32_t i = 0; i < 100; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    EXPECT_EQ(GILiveBlockCount(), live);
}

}  // namespace
