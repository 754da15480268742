#include "render/camera_culling_state.h"

#include <atomic>

namespace {

// Read by the main thread as it builds the lights' records; written at set-up and by tests.
std::atomic<ShadowCullingTestFunction> shadowCullingTest{nullptr};

}  // namespace

ShadowCullingTestFunction GetShadowCullingTest() { return shadowCullingTest.load(std::memory_order_acquire); }

void SetShadowCullingTest(ShadowCullingTestFunction test) { shadowCullingTest.store(test, std::memory_order_release); }

bool ShadowCulling(const CameraCullingState& state, const Vector4f& sphere)
{
    const ShadowCullingTestFunction test = GetShadowCullingTest();
    return test == nullptr || test(state, sphere);
}
