// The program's system objects: output changes reach the record's dirty bytes (also from the
// library's consumer thread), inputs and environment ids mark changes, and destruction gives
// back the record's two counts.

#include "render/lighting/realtime/gi_system_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Runs system objects through a real backend and watches the output record they share with the
// program. This helper writes the id byte and the output size straight into the descriptor's raw
// header at the library's offsets. The first test attaches outputs and record to the system before
// adding it, updates, and then reads the dirty bytes and the reference count; the second needs no
// backend.
GIDescriptorRecord Descriptor(uint8_t idByte, int32_t width, int32_t height)
{
    GIDescriptorRecord descriptor = {};
    descriptor.header[0] = idByte;
    std::memcpy(descriptor.header + GIHeader::DescriptorOutputWidth, &width, 4);
    std::memcpy(descriptor.header + GIHeader::DescriptorOutputHeight, &height, 4);
    return descriptor;
}

TEST(GISystemObjectTest, AnUpdateMarksBothOutputSlotsAndRemovalGivesBackTheCounts)
{
    // Taken before any backend exists and compared after both passes, so a block left over from
    // either mode fails the test.
    const int64_t live = GILiveBlockCount();
    for (uint8_t asynchronous : {0, 1}) {
        // Declared outside the inner scope so that it outlives the backend, whose system holds a
        // pointer to it.
        OutputTextureRecord record;
        {
            GIBackendCreation creation = GIDefaultBackendCreation(nullptr);
            creation.asynchronous = asynchronous;
            GIBackend backend(creation);
            const GIDescriptorRecord descriptor = Descriptor(3, 2, 2);
            std::vector<float> texels(16, 0.0f);
            auto* system = static_cast<GISystemObject*>(backend.CreateSystemObject(descriptor, nullptr, 1));
            ASSERT_NE(system, nullptr);
            GIOutputDescription* outputs = backend.CreateSystemOutputs(descriptor, texels.data(), 6);
            system->outputs = outputs;
            system->outputRecord = &record;
            // The two counts are the system's, one for each output slot marked below. The record
            // starts at 1, so it stands at 3 while the system lives and must be back at 1 after
            // the removal.
            record.referenceCount.fetch_add(2);
            const std::vector<uint8_t> albedo(16, 255);
            system->SetInputs(albedo.data(), nullptr);
            ASSERT_TRUE(backend.AddSystem(system));
            backend.Update();
            // In the asynchronous pass the change notice may come from another thread, so the
            // dirty bytes are read only after this wait.
            backend.WaitForPendingWork();
            EXPECT_TRUE(record.TakeDirty(0)) << int32_t(asynchronous);
            EXPECT_TRUE(record.TakeDirty(1));
            EXPECT_FALSE(record.IsDirty(2));
            EXPECT_FALSE(system->CheckOutputChanged()) << "acknowledged by the update's notice";
            EXPECT_EQ(record.referenceCount.load(), 3);
            backend.ReleaseOutputs(outputs);
            backend.RemoveSystem(system->id);
            EXPECT_EQ(record.referenceCount.load(), 1);
        }
    }
    EXPECT_EQ(GILiveBlockCount(), live);
}

TEST(GISystemObjectTest, OnlyANewEnvironmentIdMarksChangesPending)
{
    GISystemObject system(Hash128{}, 1, 1);
    // Equal to the id a new system starts with, so it does not count as a change.
    system.SetEnvironmentId(0, 0);
    EXPECT_EQ(system.flags & GISystemBase::FlagChangesPending, 0u);
    system.SetEnvironmentId(7, 0);
    EXPECT_NE(system.flags & GISystemBase::FlagChangesPending, 0u);
    EXPECT_EQ(system.environmentId[0], 7u);
    // Cleared by hand, because the flag left by the first 7 would hide whether the second one sets
    // it again.
    system.flags = 0;
    system.SetEnvironmentId(7, 0);
    EXPECT_EQ(system.flags, 0u);
    EXPECT_TRUE(system.IsOutputComplete());
}

}  // namespace
