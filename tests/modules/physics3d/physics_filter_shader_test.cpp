// The simulation filter's decisions and pair flags.

#include <gtest/gtest.h>

#include "modules/physics3d/physics_filter_shader.h"
#include "tests/modules/physics3d/physics3d_fixture.h"

namespace {

// Calls the filter function directly with hand-made filter words, without simulating anything.
// Each case passes two attribute and filter data pairs and checks both the verdict and the pair
// flags written through the last argument. The layer check depends on the running manager's layer
// matrix, which is why a pure function is tested on the physics fixture.
class PhysicsFilterShaderTest : public Physics3DFixture {};

PhysicsSdk::FilterData Words(uint32_t layer, uint32_t word2)
{
    PhysicsSdk::FilterData data;
    // The layer sits in the low byte; the same number above it for both shapes leaves only layer
    // and word2 to tell a pair apart.
    data.word0 = layer | (540u << 8);
    data.word2 = word2;
    return data;
}

}  // namespace

TEST_F(PhysicsFilterShaderTest, KeptPairsCarryContactTriggerAndContinuousFlags)
{
    struct Case {
        const char* name;
        uint32_t attributes0;
        uint32_t word2a;
        uint32_t word2b;
        uint32_t flags;
    };
    // Against the plain contact's 0x61D, a trigger loses bit 0x1 and gives 0x61C, while bit 4 in
    // the first word2 adds 0x800 and gives 0xE1D.
    const Case cases[] = {
        {"contact", 0, 2, 1, 0x61D},
        {"continuous", 0, 6, 1, 0xE1D},
        {"trigger", 0x20, 2, 1, 0x61C},
        {"continuous dynamic against continuous", 0, 2 | 4 | 8, 2 | 4, 0xE1D},
    };
    for (const Case& c : cases) {
        // A starting value that no case expects, so a filter that forgot to write the flags would
        // fail.
        uint32_t flags = 0xDEAD;
        EXPECT_EQ(PhysicsFilterShader(c.attributes0, Words(1, c.word2a), 0, Words(1, c.word2b), flags),
                  PhysicsSdk::FilterKeep)
            << c.name;
        EXPECT_EQ(flags, c.flags) << c.name;
    }
}

TEST_F(PhysicsFilterShaderTest, SuppressedPairsLeaveTheFlagsUntouched)
{
    manager->IgnoreLayerCollision(4, 5, true);
    struct Case {
        const char* name;
        uint32_t attributes0, attributes1;
        PhysicsSdk::FilterData a, b;
    };
    // The second row shows that being triggers does not exempt a pair from the layer matrix. The
    // last two carry bit 0x10 on one side each, and either side is enough to suppress.
    const Case cases[] = {
        {"layers that do not collide", 0, 0, Words(4, 2), Words(5, 1)},
        {"both triggers in such layers", 0x20, 0x20, Words(4, 2), Words(5, 1)},
        {"collisions disabled on the first", 0, 0, Words(1, 2 | 0x10), Words(1, 1)},
        {"collisions disabled on the second", 0, 0, Words(1, 2), Words(1, 1 | 0x10)},
    };
    for (const Case& c : cases) {
        uint32_t flags = 0xDEAD;
        EXPECT_EQ(PhysicsFilterShader(c.attributes0, c.a, c.attributes1, c.b, flags), PhysicsSdk::FilterSuppress)
            << c.name;
        EXPECT_EQ(flags, 0xDEADu) << c.name;
    }
}
