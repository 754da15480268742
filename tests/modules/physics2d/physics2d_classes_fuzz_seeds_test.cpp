// The seeds of the 2D physics classes' fuzz target for the joints, the steady force and the
// effectors: an options byte and a stored object each, laid out by hand in either byte order.
// The test reads each seed as the target does and checks a value; with ENGINE_WRITE_FUZZ_SEEDS
// set to a folder (fuzz/physics2d_classes_corpus) it also writes them there, each native seed
// a second time for the read by name and each swapped one for the read by name of data in the
// other byte order.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "modules/physics2d/area_effectors2d.h"
#include "modules/physics2d/distance_joint_components2d.h"
#include "modules/physics2d/fixed_friction_joint_components2d.h"
#include "modules/physics2d/fluid_effector2d.h"
#include "modules/physics2d/hinge_joint_component2d.h"
#include "modules/physics2d/relative_target_joint_components2d.h"
#include "modules/physics2d/slider_joint_component2d.h"
#include "modules/physics2d/steady_force2d.h"
#include "modules/physics2d/surface_effectors2d.h"
#include "modules/physics2d/wheel_joint_component2d.h"
#include "tests/modules/physics2d/physics2d_components_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

// Builds the bytes of a stored object one value at a time. Every call returns the image itself, so
// a layout reads as one chain, and the same chain gives the native or the swapped image depending
// on the flag passed to the constructor. Apart from Flag, nothing pads: a layout with bytes that
// end off a multiple of 4 has to add the zeros itself.
class Image {
public:
    explicit Image(bool bigEndian) : bigEndian(bigEndian) {}
    Image& U8(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    // One byte, then alignment to 4.
    Image& Flag(uint8_t value) { return U8(value).U8(0).U8(0).U8(0); }
    // The shift picks which byte goes out first. 0xFFFFFFFE becomes FE FF FF FF with bigEndian
    // false (shifts 0, 8, 16, 24) and FF FF FF FE with it true (shifts 24, 16, 8, 0).
    Image& U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * (bigEndian ? 3 - i : i))));
        return *this;
    }
    Image& U64(uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            bytes.push_back(uint8_t(value >> (8 * (bigEndian ? 7 - i : i))));
        return *this;
    }
    // Goes through the bit pattern, so a NaN or an infinity is stored exactly and follows the byte
    // order like an integer.
    Image& F(float value) { return U32(std::bit_cast<uint32_t>(value)); }
    // An empty object reference: 12 zero bytes, with no padding between the 4-byte and the 8-byte
    // part.
    Image& Null() { return U32(0).U64(0); }
    std::vector<uint8_t> bytes;

private:
    bool bigEndian;
};

// The heads every class shares: the enabled byte, the joint base and its anchors, the
// effector base.
Image& Enabled(Image& image) { return image.Flag(1); }
// 28 bytes: two flags, the empty reference and two floats. The second float is infinity, so each
// joint seed carries an infinite value through the read.
Image& JointHead(Image& image, float breakForce)
{
    return Enabled(image).Flag(1).Null().F(breakForce).F(std::numeric_limits<float>::infinity());
}
// 48 bytes: the joint head, a flag and four floats. Only the first anchor coordinate is a
// parameter, so that a seed can make it NaN while the second stays a plain 0.5.
Image& AnchoredHead(Image& image, float anchorX)
{
    return JointHead(image, 50.0f).Flag(0).F(anchorX).F(0.5f).F(2.0f).F(-1.0f);
}
// 12 bytes. The mask has every bit set but bit 0, so a mask read in the wrong byte order gives a
// different value.
Image& EffectorHead(Image& image) { return Enabled(image).Flag(1).U32(0xFFFFFFFEu); }

using Layout = std::function<std::vector<uint8_t>(bool bigEndian)>;

template <class Build>
Layout Of(Build build)
{
    // The builder is captured by value because the layout outlives the call to Of. Each call
    // starts a new Image, so the two byte orders share no bytes.
    return [build](bool bigEndian) {
        Image image(bigEndian);
        build(image);
        return image.bytes;
    };
}

// The class indices of the target, after its eight collider, body and settings classes.
enum Index : uint32_t {
    // The later values count up from here, Distance 8 to Conveyor 22, so their order has to stay
    // that of the target. OptionsOf has five bits for an index, which ends the range at 31.
    Distance = 8,
    Spring,
    Hinge,
    Slider,
    Wheel,
    Fixed,
    Friction,
    Relative,
    Target,
    Steady,
    Directional,
    Radial,
    Fluid,
    OneWay,
    Conveyor,
};

// Packs the low three index bits into bits 0 to 2, the context into bits 3 and 4 and the high two
// index bits into bits 5 and 6; bit 7 stays clear for the caller. Directional (18) with context 3
// gives 2 + 24 + 64 = 90. A context above 3 would spill into the index bits.
uint8_t OptionsOf(uint32_t index, uint32_t context) { return uint8_t((index & 7u) | ((index & 0x18u) << 2) | (context << 3)); }

using Physics2DClassesFuzzSeedsTest = Physics2DComponentsTest;

// Runs every seed in both byte orders through a fresh component. With the folder set, the 16 seeds
// give four files each, and the version 1 data makes 65.
TEST_F(Physics2DClassesFuzzSeedsTest, SeedsReadAsTheirNamesSay)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The index goes into the options byte alone, while className and record choose the component
    // read here. Nothing in the loop compares them, so a new row must keep the three in agreement.
    struct Seed {
        const char* name;
        uint32_t index;
        const char* className;
        const TypeRecord* record;
        Layout layout;
        // Called after AfterRead, so it sees the values as the component finally holds them, not
        // as they were stored.
        std::function<void(Component&)> check;
    };
    // Several rows store a value out of range, and their check expects the corrected one: a
    // surface arc of 400 comes back as 360, a torque of -2 as 0, a force target of 5 as 0 and a
    // force mode of 7 as 2. Changing such a number to a valid one would lose the case the seed is
    // there for.
    const Seed seeds[] = {
        {"distance", Distance, "DistanceJointComponent2D", &DistanceJointComponent2D::typeRecord,
         Of([](Image& i) { AnchoredHead(i, 1.0f).Flag(0).F(3.0f).Flag(1); }),
         [](Component& c) { EXPECT_EQ(static_cast<DistanceJointComponent2D&>(c).GetDistance(), 3.0f); }},
        {"spring", Spring, "SpringJointComponent2D", &SpringJointComponent2D::typeRecord,
         Of([](Image& i) { AnchoredHead(i, 1.0f).Flag(0).F(2.0f).F(0.3f).F(4.0f); }),
         [](Component& c) { EXPECT_EQ(static_cast<SpringJointComponent2D&>(c).GetFrequency(), 4.0f); }},
        {"hinge", Hinge, "HingeJointComponent2D", &HingeJointComponent2D::typeRecord,
         Of([](Image& i) { AnchoredHead(i, 1.0f).Flag(1).F(90.0f).F(500.0f).Flag(1).F(30.0f).F(-30.0f); }),
         [](Component& c) { EXPECT_EQ(static_cast<HingeJointComponent2D&>(c).GetLimits().min, 30.0f); }},
        {"hinge_nan_anchor", Hinge, "HingeJointComponent2D", &HingeJointComponent2D::typeRecord,
         Of([nan](Image& i) { AnchoredHead(i, nan).Flag(0).F(0.0f).F(1.0f).Flag(0).F(0.0f).F(90.0f); }),
         [](Component& c) { EXPECT_EQ(static_cast<HingeJointComponent2D&>(c).GetAnchor(), Vector2f()); }},
        {"slider", Slider, "SliderJointComponent2D", &SliderJointComponent2D::typeRecord,
         Of([](Image& i) { AnchoredHead(i, 1.0f).Flag(0).F(45.0f).Flag(1).F(2.0f).F(100.0f).Flag(1).F(5.0f).F(2.0f); }),
         [](Component& c) { EXPECT_EQ(static_cast<SliderJointComponent2D&>(c).GetLimits().max, 5.0f); }},
        {"wheel", Wheel, "WheelJointComponent2D", &WheelJointComponent2D::typeRecord,
         Of([](Image& i) { AnchoredHead(i, 1.0f).F(0.5f).F(3.0f).F(80.0f).Flag(1).F(360.0f).F(200.0f); }),
         [](Component& c) { EXPECT_EQ(static_cast<WheelJointComponent2D&>(c).GetSuspension().angle, 80.0f); }},
        {"fixed", Fixed, "FixedJointComponent2D", &FixedJointComponent2D::typeRecord, Of([](Image& i) { AnchoredHead(i, 1.0f).F(0.25f).F(2.0f); }),
         [](Component& c) { EXPECT_EQ(static_cast<FixedJointComponent2D&>(c).GetFrequency(), 2.0f); }},
        {"friction", Friction, "FrictionJointComponent2D", &FrictionJointComponent2D::typeRecord, Of([](Image& i) { AnchoredHead(i, 1.0f).F(3.0f).F(-2.0f); }),
         [](Component& c) { EXPECT_EQ(static_cast<FrictionJointComponent2D&>(c).GetMaxTorque(), 0.0f); }},
        {"relative", Relative, "RelativeJointComponent2D", &RelativeJointComponent2D::typeRecord,
         Of([](Image& i) { JointHead(i, 10.0f).F(20.0f).F(30.0f).F(0.5f).Flag(0).F(1.0f).F(2.0f).F(45.0f); }),
         [](Component& c) { EXPECT_EQ(static_cast<RelativeJointComponent2D&>(c).GetAngularOffset(), 45.0f); }},
        {"target", Target, "TargetJointComponent2D", &TargetJointComponent2D::typeRecord,
         Of([](Image& i) { JointHead(i, 10.0f).F(0.5f).F(0.5f).F(4.0f).F(5.0f).Flag(0).F(100.0f).F(0.5f).F(3.0f); }),
         [](Component& c) {
             EXPECT_EQ(static_cast<TargetJointComponent2D&>(c).GetTarget(), Vector2f(4.0f, 5.0f));
             EXPECT_TRUE(static_cast<TargetJointComponent2D&>(c).GetEnableCollision());
         }},
        {"steady_force", Steady, "SteadyForce2D", &SteadyForce2D::typeRecord,
         Of([nan](Image& i) { Enabled(i).F(nan).F(1.0f).F(0.0f).F(2.0f).F(90.0f); }),
         [](Component& c) {
             // One NaN coordinate clears the whole vector: the stored force is (NaN, 1), and the 1
             // is dropped with it.
             EXPECT_EQ(static_cast<SteadyForce2D&>(c).GetForce(), Vector2f());
             // The torque is the last float of the image, so it comes out as 90 only if the fields
             // before it took their right sizes.
             EXPECT_EQ(static_cast<SteadyForce2D&>(c).GetTorque(), 90.0f);
         }},
        {"directional", Directional, "DirectionalEffector2D", &DirectionalEffector2D::typeRecord,
         Of([](Image& i) { EffectorHead(i).Flag(0).F(45.0f).F(3.0f).F(0.5f).U32(5).F(0.1f).F(0.2f); }),
         [](Component& c) { EXPECT_EQ(static_cast<DirectionalEffector2D&>(c).GetForceTarget(), 0); }},
        {"radial", Radial, "RadialEffector2D", &RadialEffector2D::typeRecord,
         Of([](Image& i) { EffectorHead(i).F(-4.0f).F(1.0f).F(2.0f).U32(1).U32(1).U32(7).F(0.0f).F(0.0f); }),
         [](Component& c) { EXPECT_EQ(static_cast<RadialEffector2D&>(c).GetForceMode(), 2); }},
        {"fluid", Fluid, "FluidEffector2D", &FluidEffector2D::typeRecord,
         Of([](Image& i) { EffectorHead(i).F(0.5f).F(3.0f).F(1.0f).F(1.0f).F(10.0f).F(2.0f).F(0.5f); }),
         [](Component& c) { EXPECT_EQ(static_cast<FluidEffector2D&>(c).GetDensity(), 3.0f); }},
        {"one_way", OneWay, "OneWayEffector2D", &OneWayEffector2D::typeRecord,
         Of([](Image& i) { EffectorHead(i).F(10.0f).U8(1).U8(1).U8(0).U8(0).F(400.0f).U8(0).U8(1).U8(0).U8(0).F(5.0f); }),
         [](Component& c) { EXPECT_EQ(static_cast<OneWayEffector2D&>(c).GetSurfaceArc(), 360.0f); }},
        {"conveyor", Conveyor, "ConveyorEffector2D", &ConveyorEffector2D::typeRecord,
         Of([](Image& i) { EffectorHead(i).F(2.0f).F(0.5f).F(3.0f).U8(1).U8(0).U8(1).U8(0); }),
         [](Component& c) { EXPECT_EQ(static_cast<ConveyorEffector2D&>(c).GetForceScale(), 1.0f); }},
    };
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    const auto write = [folder](const std::string& name, uint8_t options, const std::vector<uint8_t>& bytes) {
        // Without the variable every write does nothing and the test only reads.
        if (folder == nullptr)
            return;
        // Binary mode keeps a byte of value 10 from being turned into two on Windows. The folder
        // has to exist beforehand, since a file stream creates no folders.
        std::ofstream out(std::string(folder) + "/" + name, std::ios::binary);
        out.put(char(options));
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    for (const Seed& seed : seeds) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(::testing::Message() << seed.name << (bigEndian ? " swapped" : ""));
            const std::vector<uint8_t> bytes = seed.layout(bigEndian);
            const std::string name = std::string(seed.name) + (bigEndian ? "_swapped" : "_native");
            // Context 0 stands for a native read and 1 for a swapped one. For the hinge (10) the
            // options are 34 and 42.
            write(name, OptionsOf(seed.index, bigEndian ? 1 : 0), bytes);
            // The same bytes again under context 2, with the top bit marking the other byte order:
            // 50 and 178 for the hinge. These two are only written; the reads below do not go by
            // name.
            write(std::string(seed.name) + (bigEndian ? "_by_name_swapped" : "_by_name"),
                  uint8_t(OptionsOf(seed.index, 2) | (bigEndian ? 0x80 : 0)), bytes);
            Entity* entity = Entity::CreateWithComponentsAndFlags("read", false, 0, {"Transform", seed.className});
            Component* component = entity->QueryComponentByTypeRange(*seed.record);
            ASSERT_NE(component, nullptr);
            BoundReader reader(bytes, FieldList::CopyingBetweenObjects);
            if (bigEndian)
                component->TransferReadSwapped(reader.transfer);
            else
                component->TransferRead(reader.transfer);
            // The read must use up the image exactly. A field missing from a layout, or one too
            // many, shows here even when the checked value is right.
            EXPECT_EQ(reader.End(), bytes.size());
            component->AfterRead();
            seed.check(*component);
            // Each pass destroys its entity, so the next read starts from a new component and not
            // from values left by the last.
            DestroyObjectChecked(entity, false);
        }
    }
    // Directional data of version 1, read by name: it always meant a global angle.
    const std::vector<uint8_t> old = Of([](Image& i) { EffectorHead(i).Flag(0).F(90.0f).F(3.0f).F(0.0f).U32(0).F(0.0f).F(0.0f); })(false);
    // Written in native order and not read back in this test. Context 3 is used by this seed
    // alone.
    write("directional_version_1_by_name", OptionsOf(Directional, 3), old);
}

}  // namespace
