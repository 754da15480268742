// What the deferred reflections take from the probes: the reflections buffer's format, the
// probe boxes, their drawing order and how a box lies against the near and far planes.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "graphics/graphics_caps.h"
#include "graphics/texture/render_texture_format.h"
#include "render/deferred/deferred_reflection_probes.h"
#include "tests/render/probes/reflection_probe_test_support.h"

namespace {

// The format test writes into the device capabilities, which are shared by the whole process. They
// are copied after the base set-up and put back before the base tear-down, so the base sees its
// own values again.
class DeferredReflectionProbesTest : public ReflectionProbeTest {
protected:
    void SetUp() override
    {
        ReflectionProbeTest::SetUp();
        savedCaps = GetGraphicsCaps();
    }
    void TearDown() override
    {
        GetGraphicsCaps() = savedCaps;
        ReflectionProbeTest::TearDown();
    }
    GraphicsCaps savedCaps;
};

TEST_F(DeferredReflectionProbesTest, TheBufferTakesTheBestFormatTheDeviceHas)
{
    struct Case {
        const char* name;
        bool hdr;
        bool half;
        bool packed;
        bool bytes;
        RenderTextureFormat expected;
    };
    const Case cases[] = {
        {"HDR camera, half floats", true, true, true, true, RenderTextureFormat::ARGBHalf},
        {"HDR camera without half floats", true, false, true, true, RenderTextureFormat::ARGB2101010},
        {"byte camera", false, true, true, true, RenderTextureFormat::ARGB2101010},
        {"neither wide format", true, false, false, true, RenderTextureFormat::ARGB32},
    };
    // This points into the live capabilities, so the writes below take effect at once.
    uint8_t* supported = GetGraphicsCaps().renderTextures.supportsFormat;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round writes all three entries, so nothing carries over from the round before. A
        // byte camera passes over half floats even where they are supported.
        supported[int32_t(RenderTextureFormat::ARGBHalf)] = c.half ? 1 : 0;
        supported[int32_t(RenderTextureFormat::ARGB2101010)] = c.packed ? 1 : 0;
        supported[int32_t(RenderTextureFormat::ARGB32)] = c.bytes ? 1 : 0;
        EXPECT_EQ(DeferredReflectionsBufferFormat(c.hdr), int32_t(c.expected));
    }
    // The last case already turned half floats off, so now none of the three formats is left and
    // the answer is -1 instead of a format.
    supported[int32_t(RenderTextureFormat::ARGB32)] = 0;
    supported[int32_t(RenderTextureFormat::ARGB2101010)] = 0;
    EXPECT_EQ(DeferredReflectionsBufferFormat(false), -1);
}

TEST_F(DeferredReflectionProbesTest, ProbesDrawLessImportantFirstAndOfEqualImportanceLargerFirst)
{
    ReflectionProbe* small = MakeProbe({0, 0, 0}, {2, 2, 2});
    ReflectionProbe* large = MakeProbe({0, 0, 0}, {8, 8, 8});
    ReflectionProbe* important = MakeProbe({0, 0, 0}, {1, 1, 1});
    important->importance = 3;
    // The important probe starts at the front although it belongs at the end, so the sort has to
    // move it. Its box is the smallest, which shows that importance is compared before size.
    std::vector<const ReflectionProbe*> order{important, small, large};
    std::sort(order.begin(), order.end(), ProbeDrawLess);
    EXPECT_EQ(order[order.size() - 1], important);
    const auto largeAt = std::find(order.begin(), order.end(), large);
    const auto smallAt = std::find(order.begin(), order.end(), small);
    EXPECT_LT(largeAt, smallAt) << "the larger box is drawn first";

    small->boxOffset = Vector3f{1, 0, 0};
    small->blendDistance = 0.5f;
    const DeferredProbeBox box = DeferredProbeBoxOf(*small);
    EXPECT_EQ(box.centre, Vector3f(1, 0, 0));
    // Half of the box size 2 is 1, and the blend distance adds 0.5 on each axis; the offset moves
    // only the centre.
    EXPECT_EQ(box.halfExtents, Vector3f(1.5f, 1.5f, 1.5f));
}

TEST(DeferredReflectionPlacementTest, ABoxIsPlacedByThePlanesItReaches)
{
    const Vector3f camera{0, 0, 0};
    const Vector3f forward{0, 0, 1};
    struct Case {
        const char* name;
        DeferredProbeBox box;
        ProbeBoxPlacement expected;
    };
    // The camera looks along +z, so a box covers the depths from centre minus to centre plus half
    // extent. The first reaches from -50 to 150 and takes in both planes, 0.3 and 100; the third
    // reaches from 97 to 101 and the fourth from 28 to 32. The last, from -32 to -28, lies wholly
    // behind the camera and still counts as crossing the near plane.
    const Case cases[] = {
        {"holds the whole depth range", {{0, 0, 50}, {100, 100, 100}}, ProbeBoxPlacement::FullScreen},
        {"around the camera, short of far", {{0, 0, 0}, {2, 2, 2}}, ProbeBoxPlacement::CrossesNear},
        {"beyond the far plane", {{0, 0, 99}, {2, 2, 2}}, ProbeBoxPlacement::CrossesFar},
        {"between the planes", {{0, 0, 30}, {2, 2, 2}}, ProbeBoxPlacement::BetweenPlanes},
        {"behind the camera", {{0, 0, -30}, {2, 2, 2}}, ProbeBoxPlacement::CrossesNear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceProbeBox(c.box, camera, forward, 0.3f, 100.0f), c.expected);
    }
}

}  // namespace
