// The colour, size and rotation modules through their registered calls: flags from the low
// byte, speed ranges stored unordered and read as zero through a missing system, the colour
// gradients written in their colour modes only, and each curve scalar row on its own curve.

#include <gtest/gtest.h>

#include "modules/particles/scripting/particle_script_structs.h"
#include "tests/modules/particles/scripting/module_bindings_fixture.h"

namespace {

using ColorSizeRotationModuleBindingsTest = ModuleBindingsTest;

// Each row goes through a set and a get built from one name, with the module's own byte checked in
// between, so a setter and getter that agreed with each other but used the wrong field would still
// fail.
TEST_F(ColorSizeRotationModuleBindingsTest, FlagsTakeTheLowByteOfTheWord)
{
    struct Row {
        const char* name;
        // Points straight into the live system's module, so the stored byte is seen without going
        // through the getter.
        uint8_t* field;
    };
    const Row rows[] = {
        {"ColorOverLifetimeEnabled", &system->colorOverLifetime->enabled},
        {"ColorBySpeedEnabled", &system->colorBySpeed->enabled},
        {"SizeOverLifetimeEnabled", &system->sizeByAge->enabled},
        {"SizeOverLifetimeSeparateAxes", &system->sizeByAge->separateAxes},
        {"SizeBySpeedSeparateAxes", &system->sizeBySpeed->separateAxes},
        {"RotationOverLifetimeSeparateAxes", &system->angularVelocityByAge->perAxis},
        {"RotationBySpeedEnabled", &system->angularVelocityBySpeed->enabled},
        {"RotationBySpeedSeparateAxes", &system->angularVelocityBySpeed->perAxis},
    };
    for (const Row& row : rows) {
        // The word 2 has a non-zero low byte and must be stored as exactly 1, not as 2.
        Property<void>(std::string("Set") + row.name, self, int32_t(2));
        EXPECT_EQ(*row.field, 1) << row.name;
        EXPECT_TRUE(Property<bool>(std::string("Get") + row.name, self)) << row.name;
        // 0x100 is non-zero as a word but its low byte is 0, so it must clear the flag. Writing it
        // after 2 means the expected 0 is a real change from 1.
        Property<void>(std::string("Set") + row.name, self, int32_t(0x100));
        EXPECT_EQ(*row.field, 0) << row.name;
        // A null wrapper reads as false, and the check after the loop expects no raise from it.
        EXPECT_FALSE(Property<bool>(std::string("Get") + row.name, ScriptObjectPtr(nullptr))) << row.name;
    }
    EXPECT_EQ(Raised(), "");
}

TEST_F(ColorSizeRotationModuleBindingsTest, SpeedRangesAreStoredUncheckedAndReadAsZeroWithoutASystem)
{
    struct Row {
        const char* name;
        Vector2f* field;
    };
    const Row rows[] = {
        {"ColorBySpeedSpeedRange", &system->colorBySpeed->speedRange},
        {"SizeBySpeedSpeedRange", &system->sizeBySpeed->speedRange},
        {"RotationBySpeedSpeedRange", &system->angularVelocityBySpeed->speedRange},
    };
    for (const Row& row : rows) {
        // The lower bound above the upper is kept as given.
        const Vector2f range(5.0f, -1.0f);
        // The vector crosses the call by address in both directions: the setter reads through the
        // pointer and the getter fills the caller's variable.
        Property<void>(std::string("Set") + row.name, self, &range);
        EXPECT_EQ(row.field->x, 5.0f) << row.name;
        EXPECT_EQ(row.field->y, -1.0f) << row.name;
        // Starts at 7, a value that is never written, so reading 5 proves the getter filled it.
        Vector2f read(7.0f, 7.0f);
        Property<void>(std::string("Get") + row.name, self, &read);
        EXPECT_EQ(read.x, 5.0f) << row.name;
        // The variable still holds 5 and -1 from the read before, so the zeros show that the
        // getter overwrites its output for a missing system instead of leaving it untouched.
        Property<void>(std::string("Get") + row.name, dead, &read);
        EXPECT_EQ(read.x, 0.0f) << row.name;
        EXPECT_EQ(read.y, 0.0f) << row.name;
    }
    // Unlike the gradient reads in the next test, reading a range through the dead wrapper is
    // expected to raise nothing.
    EXPECT_EQ(Raised(), "");
}

TEST_F(ColorSizeRotationModuleBindingsTest, AColourModeWriteChangesTheMaxColourAloneAndAMissingSystemRaisesOnRead)
{
    for (MinMaxGradient* gradient : {&system->colorOverLifetime->gradient, &system->colorBySpeed->gradient}) {
        const std::string name = gradient == &system->colorOverLifetime->gradient ? "ColorOverLifetimeColor" : "ColorBySpeedColor";
        // A distinct minimum colour is planted first, so a setter that also copied the minimum
        // colour in this mode would disturb the 1 in its red channel.
        gradient->minColor = ColorRGBA32{1, 2, 3, 4};
        // Taken before the write, because the test only needs the key count to stay the same,
        // whatever it was.
        const uint32_t keysBefore = gradient->maxGradient.colorKeyCount;
        ScriptMinMaxGradient written{};
        written.mode = MinMaxGradient::Color;
        // Only 0 and 1 are used, which map exactly to the bytes 0 and 255 and back, so the
        // comparisons need no tolerance.
        const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        std::copy(red, red + 4, written.maxColor);
        Property<void>("Set" + name, self, &written);
        EXPECT_EQ(gradient->mode, MinMaxGradient::Color) << name;
        EXPECT_EQ(gradient->maxColor.r, 255) << name;
        EXPECT_EQ(gradient->maxColor.g, 0) << name;
        EXPECT_EQ(gradient->minColor.r, 1) << name;
        EXPECT_EQ(gradient->maxGradient.colorKeyCount, keysBefore) << name;

        ScriptMinMaxGradient read{};
        Property<void>("Get" + name, self, &read);
        EXPECT_EQ(read.mode, int32_t(MinMaxGradient::Color));
        EXPECT_EQ(read.maxColor[0], 1.0f);
        // The second gradient's pass gets here after the first ended in a raise, so this holds
        // only if Raised clears what it returns.
        EXPECT_EQ(Raised(), "");
        Property<void>("Get" + name, dead, &read);
        EXPECT_EQ(Raised(), NullSystemRaise) << name;
    }
}

TEST_F(ColorSizeRotationModuleBindingsTest, EachCurveScalarRowWritesItsOwnCurve)
{
    struct Row {
        const char* name;
        MinMaxCurve* curve;
    };
    const Row rows[] = {
        {"SizeOverLifetimeSizeXScalar", &system->sizeByAge->sizeX},
        {"SizeOverLifetimeSizeYScalar", &system->sizeByAge->sizeY},
        {"SizeOverLifetimeSizeZScalar", &system->sizeByAge->sizeZ},
        {"SizeBySpeedSizeXScalar", &system->sizeBySpeed->sizeX},
        {"SizeBySpeedSizeYScalar", &system->sizeBySpeed->sizeY},
        {"SizeBySpeedSizeZScalar", &system->sizeBySpeed->sizeZ},
        {"RotationOverLifetimeAngularVelocityXScalar", &system->angularVelocityByAge->x},
        {"RotationOverLifetimeAngularVelocityYScalar", &system->angularVelocityByAge->y},
        {"RotationOverLifetimeAngularVelocityZScalar", &system->angularVelocityByAge->z},
        {"RotationBySpeedAngularVelocityXScalar", &system->angularVelocityBySpeed->x},
        {"RotationBySpeedAngularVelocityYScalar", &system->angularVelocityBySpeed->y},
        {"RotationBySpeedAngularVelocityZScalar", &system->angularVelocityBySpeed->z},
    };
    // Rows write 51, 52 and so on up to 62. No value repeats, so a scalar found on another curve
    // can't be left over from an earlier row.
    float value = 50.0f;
    for (const Row& row : rows) {
        value += 1.0f;
        Property<void>(std::string("Set") + row.name, self, value);
        EXPECT_EQ(Property<float>(std::string("Get") + row.name, self), value) << row.name;
        EXPECT_EQ(row.curve->isOptimized, row.curve->RebuildOptimized()) << row.name;
        for (const Row& other : rows) {
            // Rows are told apart by curve address, which skips the row just written; the other
            // eleven must not hold its value.
            if (other.curve != row.curve) {
                EXPECT_NE(other.curve->scalar, value) << row.name << " changed " << other.name;
            }
        }
    }
    EXPECT_EQ(Raised(), "");
}

}  // namespace
