// A camera added by code to an entity whose script behaviours are already enabled: the fake
// runtime's behaviours with an image-effect method must reach the new camera's chain.

#include <gtest/gtest.h>

#include "objects/component_adding.h"
#include "objects/entity.h"
#include "render/camera/camera.h"
#include "render/effects/image_effect_chain.h"
#include "scripting/behaviour.h"
#include "tests/render/bindings/render_bindings_fixture.h"

namespace {

class CameraAddedEffectsTest : public RenderBindingsTest {
protected:
    Behaviour* AddBehaviour(Entity* entity, ScriptClassPtr klass)
    {
        auto* added = Produce<Behaviour>();
        added->SetScriptFromClass(klass, nullptr);
        entity->AddComponentInternal(added);
        return added;
    }
};

TEST_F(CameraAddedEffectsTest, ACameraAddedByCodeTakesTheEffectsOfTheEnabledBehavioursBeforeIt)
{
    const ScriptClassPtr effectClass = ScriptClassNamed("Tint");
    CountingMethod(effectClass, "OnRenderImage", {eventSource, eventSource});
    const ScriptClassPtr plainClass = ScriptClassNamed("Mover");
    CountingMethod(plainClass, "Update");
    Entity* entity = MakeEntity("Eye");
    Behaviour* enabled = AddBehaviour(entity, effectClass);
    Behaviour* disabled = AddBehaviour(entity, effectClass);
    disabled->SetEnabled(false);
    AddBehaviour(entity, plainClass);
    ASSERT_TRUE(enabled->IsAddedToManager());

    auto* camera = static_cast<Camera*>(AddComponentUnchecked(entity, Camera::PersistentId));
    ASSERT_NE(camera, nullptr);
    const std::vector<ImageEffectEntry>& effects = camera->GetPassState().GetImageEffects().GetFinalList();
    ASSERT_EQ(effects.size(), 1u) << "only the enabled behaviour with an effect";
    EXPECT_EQ(effects[0].component, enabled);
    EXPECT_TRUE(camera->GetPassState().GetImageEffects().GetOpaqueList().empty());
    effects[0].callback(effects[0].component, nullptr, nullptr);
    EXPECT_EQ(calls, std::vector<std::string>{"Tint.OnRenderImage"});

    // Enabled later, the other behaviour registers itself as before: one entry each.
    disabled->SetEnabled(true);
    EXPECT_EQ(camera->GetPassState().GetImageEffects().GetFinalList().size(), 2u);
}

}  // namespace
