// A state's script wrapper on the fake script runtime: destroying the state clears the
// wrapper's native pointer and frees the handle it kept.

#include "modules/animation/legacy/animation_state.h"
#include "platform/script_runtime/script_object_layout.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_api.h"
#include "tests/scripting/script_behaviour_fixture.h"

namespace {

class AnimationStateScriptHandleTest : public ScriptBehaviourTest {};

}  // namespace

TEST_F(AnimationStateScriptHandleTest, DestroyingTheStateClearsItsWrapperAndFreesTheHandle)
{
    ScriptObjectPtr wrapper = fake.NewObject(engineObject);
    ASSERT_NE(wrapper, nullptr);
    auto* state = new AnimationState();
    ScriptLayoutSetWrapperNativePointer(GetScriptObjectLayout(), wrapper, state);
    const ScriptGCHandle handle = ScriptGCHandles::NewPinned(wrapper);
    ASSERT_NE(handle, 0u);
    state->SetScriptHandle(handle);
    delete state;
    EXPECT_EQ(ScriptLayoutWrapperNativePointer(GetScriptObjectLayout(), wrapper), nullptr);
    EXPECT_EQ(ScriptGCHandles::Target(handle), nullptr) << "the handle is freed";

    auto* unwrapped = new AnimationState();
    delete unwrapped;  // no handle: nothing to free
}
