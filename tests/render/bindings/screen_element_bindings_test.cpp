// The screen elements' and edge insets' script calls on the fake runtime: insets added then
// removed give back the rectangle, a hit on the near edges and a miss on the far ones, the
// element's border handed out as a new object each time, and a null border refused before the
// receiver.

#include <gtest/gtest.h>

#include <cstdint>

#include "math/color.h"
#include "math/edge_insets.h"
#include "math/rect.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "render/screen/screen_element_layer.h"
#include "render/screen/textured_screen_element.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/render/bindings/render_bindings_fixture.h"
#include "tests/scripting/native_backed_value_classes_fixture.h"

namespace {

// Joined with the member name by the compiler, as adjacent string literals.
#define TEXTURED "Engine.Core.TexturedScreenElement::"

// Takes the render bindings fixture as the base of the value class fixture, so a single SetUp
// chain prepares both, and adds one textured element on an entity of its own.
class ScreenElementBindingsTest : public NativeBackedValueClassesTest<RenderBindingsTest> {
protected:
    void SetUp() override
    {
        NativeBackedValueClassesTest<RenderBindingsTest>::SetUp();
        if (HasFatalFailure())
            return;
        elementClass = EngineClass("TexturedScreenElement", behaviour);
        layerClass = EngineClass("ScreenElementLayer", behaviour);
        // Needed after the two classes above are added and before the element's wrapper is
        // requested.
        core->RebuildNativeClassIndex();
        // At the origin with no scale, the element's rectangle is its pixel inset.
        Entity* entity = Produce<Entity>();
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        transform->SetLocalScale(Vector3f(0, 0, 0));
        element = Produce<TexturedScreenElement>();
        element->Reset();
        entity->AddComponentInternal(element);
        self = WrapperOf(element);
        // Drops anything reported while the scene was built, so the tests start with an empty
        // list.
        reports.Clear();
    }

    // Wraps a copy of the given insets: the value is written into the native object behind a new
    // wrapper, and the argument is not referred to afterwards.
    ScriptObjectPtr Insets(const EdgeInsets& value)
    {
        ScriptObjectPtr insets = NewWrapper(insetsClass);
        *NativeOf<EdgeInsets>(insets) = value;
        return insets;
    }

    ScriptClassPtr elementClass = nullptr;
    ScriptClassPtr layerClass = nullptr;
    TexturedScreenElement* element = nullptr;
    ScriptObjectPtr self = nullptr;
};

TEST_F(ScreenElementBindingsTest, InsetsAddedThenRemovedGiveBackTheRectangle)
{
    // The order is left, right, top, bottom. Four different numbers make a swapped pair visible: 3
    // + 5 = 8 across and 7 + 11 = 18 down.
    ScriptObjectPtr insets = Insets(EdgeInsets{3, 5, 7, 11});
    EXPECT_EQ(Call<int32_t>("Engine.Core.EdgeInsets::GetHorizontal", insets), 8);
    EXPECT_EQ(Call<int32_t>("Engine.Core.EdgeInsets::GetVertical", insets), 18);
    const Rectf rect(10.5f, -4.0f, 20.0f, 0.25f);
    Rectf grown;
    Call<void>("Engine.Core.EdgeInsets::Add", insets, &rect, &grown);
    // The position moves back by left and top, 10.5 - 3 = 7.5 and -4 - 7 = -11. The size grows by
    // both sums, 20 + 8 = 28 and 0.25 + 18 = 18.25.
    EXPECT_EQ(grown, Rectf(7.5f, -11.0f, 28.0f, 18.25f));
    Rectf back;
    Call<void>("Engine.Core.EdgeInsets::Remove", insets, &grown, &back);
    // Exact equality is fair here, since these fractions are exact in binary and no step rounds.
    EXPECT_EQ(back, rect);
    Call<int32_t>("Engine.Core.EdgeInsets::GetHorizontal", DeadWrapper(insetsClass));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

TEST_F(ScreenElementBindingsTest, NearEdgesHitAndFarEdgesMiss)
{
    // Position and size, so the element covers 10 to 40 across and 20 to 60 down.
    const Rectf inset(10, 20, 30, 40);
    Call<void>(TEXTURED "SetPixelInset", self, &inset);
    Rectf screen;
    Call<void>("Engine.Core.ScreenElement::GetScreenRect", self, ScriptObjectPtr{nullptr}, &screen);
    EXPECT_EQ(screen, inset);
    // The lower bounds belong to the element and the upper ones do not: x = 10 hits and x = 40
    // misses. Elements that share an edge therefore never both claim a point on it.
    const struct {
        Vector2f point;
        bool hit;
    } cases[] = {{{10, 20}, true}, {{39.99f, 59.99f}, true}, {{40, 30}, false}, {{20, 60}, false}, {{9.99f, 30}, false}};
    for (const auto& entry : cases)
        EXPECT_EQ(Call<bool>("Engine.Core.ScreenElement::HitTest", self, &entry.point, ScriptObjectPtr{nullptr}),
                  entry.hit)
            << entry.point.x << ", " << entry.point.y;

    // A layer finds elements through its entity's camera: without one it finds none.
    ScreenElementLayer* layer = Produce<ScreenElementLayer>();
    layer->Reset();
    element->GetEntity()->AddComponentInternal(layer);
    // This point lies inside the element, so the null result comes from the absent camera and not
    // from a miss.
    const Vector2f inside(20, 30);
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.ScreenElementLayer::HitTest", WrapperOf(layer), &inside), nullptr);
    Call<ScriptObjectPtr>("Engine.Core.ScreenElementLayer::HitTest", DeadWrapper(layerClass), &inside);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

TEST_F(ScreenElementBindingsTest, TheBorderComesOutAsANewObjectAndGoesInByValue)
{
    // Two sides are set and two stay 0, so the comparison below also shows which field goes to
    // which side.
    element->leftBorder = 1;
    element->bottomBorder = 4;
    ScriptObjectPtr first = Call<ScriptObjectPtr>(TEXTURED "GetBorder", self);
    ScriptObjectPtr second = Call<ScriptObjectPtr>(TEXTURED "GetBorder", self);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(*NativeOf<EdgeInsets>(first), (EdgeInsets{1, 0, 0, 4}));
    // Changes the object that was handed out. The element's own border stays 0 until SetBorder
    // copies the values back.
    NativeOf<EdgeInsets>(first)->right = 9;
    EXPECT_EQ(element->rightBorder, 0) << "a copy";
    Call<void>(TEXTURED "SetBorder", self, first);
    EXPECT_EQ(element->rightBorder, 9);

    // Both the receiver and the border are unusable here, so the message shows which one is looked
    // at first.
    Call<void>(TEXTURED "SetBorder", DeadWrapper(elementClass), ScriptObjectPtr{nullptr});
    EXPECT_EQ(Raised(), "NullReferenceException: The object is null or has been destroyed")
        << "the argument before the receiver";

    const ColorRGBAf color(0.5f, 0.25f, 1, 1);
    Call<void>(TEXTURED "SetColor", self, &color);
    ColorRGBAf read;
    Call<void>(TEXTURED "GetColor", self, &read);
    EXPECT_EQ(read, color);
    // No texture was given to the element, and the getter answers null without raising.
    EXPECT_EQ(Call<ScriptObjectPtr>(TEXTURED "GetTexture", self), nullptr);
}

}  // namespace
