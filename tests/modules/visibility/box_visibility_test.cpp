// Box tests against the finished depth buffer of the door scene (gate open), and the merge
// of occlusion buffers from a camera split into jobs.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "modules/visibility/camera_query.h"
#include "modules/visibility/float_control.h"
#include "tests/modules/visibility/support/visibility_test_support.h"

namespace {

using namespace Visibility;
using namespace VisibilityFixture;

const Vector3f Eye(2, 1.5f, 5);

// Runs a camera query over the door scene and keeps what it produced. The members are initialised
// in the order of their declaration and each builds on earlier ones: the block is loaded from the
// built bytes, the work area from the block, and the buffer lies inside `storage`. Moving a member
// up would use one that is not ready, and `buffer` is valid only as long as this object lives.
struct FinishedQuery {
    Built built = BuildBlock(DoorScene(TwoRoomsLayout::TwoTiles));
    LoadedBlock loaded{built.bytes};
    HeapWorkArea work{loaded.block};
    std::unique_ptr<uint8_t[]> storage{new uint8_t[OcclusionBufferAllocation]};
    OcclusionBuffer* buffer = OcclusionBuffer::InitInPlace(storage.get());
    int32_t result = -1;

    // The defaults give one job of one, the whole image. With `depth` false the query runs with
    // the ray cast flag instead.
    explicit FinishedQuery(int32_t splitIndex = 0, int32_t splitCount = 1, bool depth = true)
    {
        VisibilityContext context;
        context.outputBuffer = buffer;
        const CameraDesc camera = LookingCamera(Eye, Vector3f(1, 0, 0));
        result = RunCameraQuery(work.area, depth ? 0 : QueryFlag::RayCast, context, &camera, 0.0f, 0.0f, nullptr,
                                splitIndex, splitCount, 0);
        // Cleared by hand, so the merge sees a source that has no depth buffer.
        if (!depth)
            buffer->depth = nullptr;
    }
};

// Takes the corners as vectors and hands them on as plain arrays. `size` is optional and receives
// the box's size on screen.
int32_t BoxResult(const void* storage, Vector3f minimum, Vector3f maximum, int32_t flags, float* size = nullptr)
{
    const float low[3] = {minimum.x, minimum.y, minimum.z};
    const float high[3] = {maximum.x, maximum.y, maximum.z};
    return TestBoxVisibility(storage, low, high, flags, size);
}

TEST(BoxVisibilityTest, BoxesAgainstTheDoorScenesDepth)
{
    FinishedQuery query;
    ASSERT_EQ(query.result, 0);
    const void* storage = query.storage.get();
    // Result 0 means hidden and 1 visible. With flag bit 0, a box in front of everything gives 3
    // instead of 1, but one partly outside the frustum still gives 1. The wall is at x = 10: a box
    // that starts exactly there counts as visible, and one that starts at 10.01 is hidden.
    struct Case {
        const char* name;
        Vector3f minimum, maximum;
        int32_t flags, result;
    } cases[] = {
        {"behind the wall beside the door", Vector3f(14, 0, 8), Vector3f(15, 1, 9), 1, 0},
        {"seen through the door", Vector3f(15, 0, 4.5f), Vector3f(16, 1, 5.5f), 0, 1},
        {"on room A's far wall: exactly at the stored depth", Vector3f(10, 0.5f, 1.5f), Vector3f(10.5f, 1, 2), 0, 1},
        {"just behind room A's far wall", Vector3f(10.01f, 0.5f, 1.5f), Vector3f(10.5f, 1, 2), 0, 0},
        {"outside the view", Vector3f(2, 1, 9), Vector3f(3, 2, 9.5f), 0, 0},
        {"in front of everything, flag bit 0", Vector3f(6, 1, 4.5f), Vector3f(7, 2, 5.5f), 1, 3},
        {"in front of everything, flag bit 0 clear", Vector3f(6, 1, 4.5f), Vector3f(7, 2, 5.5f), 0, 1},
        {"partly outside the frustum, flag bit 0", Vector3f(4, 0, 4), Vector3f(5, 1, 5), 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoxResult(storage, c.minimum, c.maximum, c.flags), c.result) << c.name;

    // Starts at a value no test would give, so the 1 below must have been written by the call. The
    // box encloses the eye at (2, 1.5, 5).
    float size = -1.0f;
    EXPECT_EQ(BoxResult(storage, Vector3f(1.95f, 1.4f, 4.9f), Vector3f(2.2f, 1.6f, 5.1f), 0, &size), 1);
    EXPECT_EQ(size, 1.0f) << "a box reaching the near plane";

    std::unique_ptr<uint8_t[]> invalid(new uint8_t[OcclusionBufferAllocation]);
    // Initialised but never filled by a query. The box that was hidden behind the wall is now
    // reported visible, and 3 with the flag: without valid depth nothing is culled.
    OcclusionBuffer::InitInPlace(invalid.get());
    EXPECT_EQ(BoxResult(invalid.get(), Vector3f(14, 0, 8), Vector3f(15, 1, 9), 0), 1);
    EXPECT_EQ(BoxResult(invalid.get(), Vector3f(14, 0, 8), Vector3f(15, 1, 9), 1), 3);
}

TEST(BoxVisibilityTest, UnmaskedFloatingPointExceptionsNeverTrapAndStayAsTheCallerSetThem)
{
    // The query runs before the control word is changed, so only the box tests run with exceptions
    // unmasked.
    FinishedQuery query;
    ASSERT_EQ(query.result, 0);
    const uint32_t before = ReadFloatControl();
    // A cleared mask bit lets its exception trap. Precision is the exception here because nearly
    // every rounding would raise it.
    const uint32_t unmasked = (before & ~FloatExceptionMaskBits) | 0x1000u;  // precision stays masked
    WriteFloatControl(unmasked & ~0x3Fu);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The results are not checked, since a trap would end the test by itself. The inputs are NaN
    // corners, infinite corners, a box without extent at the eye, and corners of 1e30, whose
    // products exceed the range of a float.
    BoxResult(query.storage.get(), Vector3f(nan, 0, 0), Vector3f(1, nan, 1), 1);
    BoxResult(query.storage.get(), Vector3f(-inf, -inf, -inf), Vector3f(inf, inf, inf), 1);
    BoxResult(query.storage.get(), Eye, Eye, 1);
    BoxResult(query.storage.get(), Vector3f(2, 1.5f, 5), Vector3f(1e30f, 1e30f, 1e30f), 1);
    const uint32_t after = ReadFloatControl();
    // Restored before the check, so that the test framework runs under the caller's settings
    // again.
    WriteFloatControl(before);
    EXPECT_EQ(after & FloatExceptionMaskBits, unmasked & FloatExceptionMaskBits);
}

TEST(BoxVisibilityTest, MergingSplitJobsGivesTheWholeImage)
{
    FinishedQuery whole;
    ASSERT_EQ(whole.result, 0);
    std::vector<std::unique_ptr<FinishedQuery>> jobs;
    for (int32_t index = 0; index < 6; ++index) {
        jobs.push_back(std::make_unique<FinishedQuery>(index, 6));
        ASSERT_EQ(jobs.back()->result, 0);
    }
    std::unique_ptr<uint8_t[]> target(new uint8_t[OcclusionBufferAllocation]);
    // The target starts without a finished image; the merges have to give it its depth, which the
    // ASSERT below confirms before the depth is read.
    OcclusionBuffer* merged = OcclusionBuffer::InitInPlace(target.get());
    for (const auto& job : jobs)
        MergeOcclusionBuffers(target.get(), job->storage.get());
    ASSERT_NE(merged->depth, nullptr);
    // Compares bytes, so the merged depths must be identical and not merely close.
    EXPECT_EQ(0, std::memcmp(merged->depth, whole.buffer->depth, sizeof(float) * DepthBufferPixels));
    EXPECT_EQ(merged->farDepth, whole.buffer->farDepth);
    // Left, top, right, bottom, with the last two exclusive: all of the 64 by 64 image.
    const int32_t full[4] = {0, 0, 64, 64};
    EXPECT_EQ(std::vector<int32_t>(merged->view.splitRect, merged->view.splitRect + 4), std::vector<int32_t>(full, full + 4));

    // Jobs 0 and 5 only: their rectangles' union, and 0 everywhere else.
    std::unique_ptr<uint8_t[]> partial(new uint8_t[OcclusionBufferAllocation]);
    OcclusionBuffer* two = OcclusionBuffer::InitInPlace(partial.get());
    MergeOcclusionBuffers(partial.get(), jobs[0]->storage.get());
    MergeOcclusionBuffers(partial.get(), jobs[5]->storage.get());
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            auto inside = [&](const OcclusionBuffer* b) {
                const int32_t* r = b->view.splitRect;
                return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
            };
            // Tests the two rectangles one by one and not the box around both, so pixels that lie
            // between them must stay 0.
            const bool covered = inside(jobs[0]->buffer) || inside(jobs[5]->buffer);
            EXPECT_EQ(two->depth[DepthIndex(x, y)], covered ? whole.buffer->depth[DepthIndex(x, y)] : 0.0f) << x << " " << y;
        }

    // A source without a depth buffer still widens the rectangle and the far depth.
    std::unique_ptr<uint8_t[]> third(new uint8_t[OcclusionBufferAllocation]);
    OcclusionBuffer* target3 = OcclusionBuffer::InitInPlace(third.get());
    MergeOcclusionBuffers(third.get(), jobs[0]->storage.get());
    FinishedQuery noDepth(5, 6, false);
    // A chosen value, so the 2 found in the target can be traced to this source.
    noDepth.buffer->farDepth = 2.0f;
    MergeOcclusionBuffers(third.get(), noDepth.storage.get());
    EXPECT_EQ(target3->farDepth, 2.0f);
    // The right and bottom edges now come from job 5, although it brought no depth.
    EXPECT_EQ(target3->view.splitRect[2], noDepth.buffer->view.splitRect[2]);
    EXPECT_EQ(target3->view.splitRect[3], noDepth.buffer->view.splitRect[3]);

    // A source that is not valid changes nothing.
    std::unique_ptr<uint8_t[]> invalid(new uint8_t[OcclusionBufferAllocation]);
    OcclusionBuffer::InitInPlace(invalid.get());
    MergeOcclusionBuffers(third.get(), invalid.get());
    EXPECT_EQ(target3->farDepth, 2.0f);
}

}  // namespace
