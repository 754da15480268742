/*
 * Renders elements through a ScreenElementLayer and asks it which one lies under a pixel. Elements
 * do not join the set directly: enabling or disabling one leaves a request in
 * ScreenElementRegistry, and the next render applies the requests before it draws. A hit test
 * reads the set as that render left it, so the tests call RenderLayer before they expect a hit.
 * Which element wins, by contrast, is worked out from the transforms at the time of the question.
 */
#include "render/screen/screen_element_layer.h"

#include <gtest/gtest.h>

#include "tests/render/screen/screen_test_support.h"

namespace {

// Elements of 100 x 50 pixels: scale 0 and an inset of (-50, -25, 100, 50) around the position,
// a fraction of the 1280 x 720 screen.
constexpr float ElementWidth = 100.0f;
constexpr float ElementHeight = 50.0f;

// Puts a camera and the layer on one entity, because a layer can only answer hit tests through the
// camera beside it.
class ScreenElementLayerTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        camera = MakeEntityCamera();
        layer = Produce<ScreenElementLayer>();
        layer->Reset();
        camera->GetEntity()->AddComponentInternal(layer);
        texture = MakeTexture(16, 16);
    }

    // A textured element centred on the pixel (cx, cy).
    TexturedScreenElement* Place(float cx, float cy, float depth, int32_t layerNumber = 0)
    {
        // The pixel becomes a fraction of the screen, 640 / 1280 = 0.5, and the inset of minus
        // half the size centres the element on it.
        TexturedScreenElement* element = MakeElement(cx / 1280.0f, cy / 720.0f, depth, 0.0f, 0.0f, layerNumber);
        element->pixelInset = Rectf(-ElementWidth / 2, -ElementHeight / 2, ElementWidth, ElementHeight);
        element->SetTexture(texture);
        return element;
    }
    void RenderLayer(uint32_t mask = 0xFFFFFFFFu)
    {
        // Render is static and takes the rect and the layer mask directly; the default mask lets
        // every layer through.
        ScreenElementLayer::Render(Rectf(0, 0, 1280, 720), mask, *globals);
    }
    ScreenElement* Hit(float x, float y) { return layer->HitTest(Vector2f(x, y)); }

    Camera* camera = nullptr;
    ScreenElementLayer* layer = nullptr;
    Texture2D* texture = nullptr;
};

// The rect is half open: 590 belongs to it and 690 does not, so elements placed side by side never
// both claim their shared edge. The layer and the element itself are asked in turn and must agree.
TEST_F(ScreenElementLayerTest, NearEdgesHitAndFarEdgesMiss)
{
    TexturedScreenElement* element = Place(640, 360, 0);  // covers x 590..690, y 335..385
    RenderLayer();
    struct Case {
        const char* what;
        float x, y;
        bool hits;
    };
    const Case cases[] = {
        {"left edge", 590, 360, true},     {"bottom edge", 640, 335, true},
        {"right edge", 690, 360, false},   {"top edge", 640, 385, false},
        {"inside the far edges", 689.9f, 384.9f, true},
        {"outside the screen", -1, 360, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Hit(c.x, c.y), c.hits ? element : nullptr);
        EXPECT_EQ(element->HitTest(Vector2f(c.x, c.y), Rectf(0, 0, 1280, 720)), c.hits && c.x >= 0);
    }
}

// At x = 645 all three overlap: they cover 590 to 690, 600 to 700 and 595 to 695.
TEST_F(ScreenElementLayerTest, TheDeepestElementWinsAndEqualDepthsAnswerTheLowerId)
{
    TexturedScreenElement* first = Place(640, 360, 1.0f);
    TexturedScreenElement* second = Place(650, 360, 1.0f);
    TexturedScreenElement* behind = Place(645, 360, 0.5f);
    RenderLayer();
    // The lower id is worked out here, so the test does not rely on ids rising in the order of
    // creation.
    TexturedScreenElement* lower = first->GetInstanceId() < second->GetInstanceId() ? first : second;
    EXPECT_EQ(Hit(645, 360), lower);
    Transform* transform = behind->GetEntity()->GetTransform();
    // No render comes between the move and the question, so the new depth counts at once; only
    // joining and leaving the set has to wait for a render.
    transform->SetLocalPosition(Vector3f(645.0f / 1280.0f, 0.5f, 2.0f));
    EXPECT_EQ(Hit(645, 360), behind);
}

TEST_F(ScreenElementLayerTest, LayerTwoDrawsButIsNeverHit)
{
    Place(640, 360, 0.0f, ScreenElementLayer::UnpickableLayer);
    // The mask holds one bit per layer number, so the element is drawn here. The miss that follows
    // comes from its layer, not from being left out of the render.
    RenderLayer(1u << ScreenElementLayer::UnpickableLayer);
    EXPECT_EQ(device->draws.size(), 1u);
    EXPECT_EQ(Hit(640, 360), nullptr);
    // A layer outside the render's mask is not drawn, but stays held.
    device->draws.clear();
    // Bit 0 alone: layer 0 is drawn and the element's layer is not.
    RenderLayer(1u);
    EXPECT_TRUE(device->draws.empty());
    EXPECT_EQ(ScreenElementRegistry::Get()->Count(), 1u);
}

TEST_F(ScreenElementLayerTest, HitsFollowTheSetAsTheLastRenderLeftIt)
{
    TexturedScreenElement* element = Place(640, 360, 0);
    EXPECT_EQ(Hit(640, 360), nullptr) << "its add is still pending";
    RenderLayer();
    EXPECT_EQ(Hit(640, 360), element);
    element->SetEnabled(false);
    EXPECT_EQ(Hit(640, 360), element) << "its removal is still pending";
    RenderLayer();
    EXPECT_EQ(Hit(640, 360), nullptr);

    ScreenElementRegistry& registry = *ScreenElementRegistry::Get();
    // A request is {1, id} to add and {0, id} to remove, and the last one for an id decides: 77 is
    // added then removed and stays out, while 78 is removed then added and is in. The element from
    // above already left with the last render, so 78 is alone.
    registry.Request({1, 77});
    registry.Request({0, 77});
    registry.Request({0, 78});
    registry.Request({1, 78});
    registry.ApplyChanges();
    EXPECT_EQ(registry.Elements(), (ScreenElementRegistry::IdSet{78}));
    EXPECT_TRUE(registry.Pending().empty());
}

TEST_F(ScreenElementLayerTest, RenderTouchesTheLinearWriteSwitchOnlyWithElements)
{
    // Only calls from this index on are looked at, which leaves out what the set-up did on the
    // device.
    const size_t before = device->calls.size();
    RenderLayer();
    // With an empty set the render returns without one device call, not even the read of the
    // switch.
    EXPECT_EQ(device->calls.size(), before) << device->Trace(before);

    Place(640, 360, 0);
    // An id that resolves to nothing (an element gone without its removal) is skipped.
    ScreenElementRegistry::Get()->Request({1, 0x7FFFFFF0});
    RenderLayer();
    EXPECT_EQ(device->draws.size(), 1u);
    // Read once, switched off for the draws, then written back: the last write is the value read
    // (the recording device answers false).
    std::vector<std::string> switches;
    for (size_t i = before; i < device->calls.size(); ++i)
        if (device->calls[i].slot == 19 || device->calls[i].slot == 20)
            switches.push_back(std::string(device->calls[i].name) + "(" + device->calls[i].arguments + ")");
    EXPECT_EQ(switches, (std::vector<std::string>{"GetLinearWrite()", "SetLinearWrite(false)", "SetLinearWrite(false)"}));
}

TEST_F(ScreenElementLayerTest, NoCameraOnTheLayersEntityHitsNothing)
{
    Place(640, 360, 0);
    RenderLayer();
    // This layer is attached to no entity and so has no camera, while the placed element is in the
    // set and covers the pixel; the miss can only come from the missing camera.
    ScreenElementLayer* alone = Produce<ScreenElementLayer>();
    alone->Reset();
    EXPECT_EQ(alone->HitTest(Vector2f(640, 360)), nullptr);
}

}  // namespace
