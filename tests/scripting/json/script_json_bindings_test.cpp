// The script-facing JSON calls through their registered addresses: empty texts, behaviour
// classes, and the reader's error raised as the script error.

#include "scripting/json/script_json_bindings.h"

#include <gtest/gtest.h>

#include <string>

#include "scripting/json/script_json.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// Calls the JSON functions by their registered names, as scripts reach them, and checks both the
// result and the script error each call raised. SetUp registers the native calls once the base
// fixture is up and makes one plain class to read into. The tests cover empty text, malformed text
// and behaviour classes.
class ScriptJsonBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        // A failed ASSERT only returns from the base's own SetUp, so this one has to stop by
        // itself.
        if (HasFatalFailure())
            return;
        ScriptJsonBindings::RegisterNativeCalls();
        plain = UserClass("Settings", nullptr);
    }
    ScriptStringPtr Json(const char* text) { return ScriptString::NewFromUtf8(text); }

    ScriptClassPtr plain = nullptr;
};

TEST_F(ScriptJsonBindingsTest, AnEmptyTextMakesNothingWithoutLookingAtTheType)
{
    for (ScriptStringPtr text : {static_cast<ScriptStringPtr>(nullptr), Json("")}) {
        EXPECT_EQ((Call<ScriptObjectPtr>(ScriptJsonBindings::FromJsonName, text, static_cast<ScriptObjectPtr>(nullptr))),
                  nullptr);
        EXPECT_EQ(Raised(), "");
        Call<void>(ScriptJsonBindings::FromJsonOverwriteName, text, static_cast<ScriptObjectPtr>(nullptr));
        EXPECT_EQ(Raised(), "");
    }
    // The same null object with a non-empty text does raise, which shows that the empty texts
    // above returned before the object was checked.
    Call<void>(ScriptJsonBindings::FromJsonOverwriteName, Json("{}"), static_cast<ScriptObjectPtr>(nullptr));
    EXPECT_EQ(RaisedKind(), "ArgumentNullException");
}

TEST_F(ScriptJsonBindingsTest, AMalformedTextRaisesTheReadersError)
{
    std::string error;
    // Reads the cut-off text directly to get the reader's own message, which the raised error must
    // contain.
    ScriptJson::FromJsonNew("{\"a\":", plain, error, 0);
    ASSERT_FALSE(error.empty());
    EXPECT_EQ((Call<ScriptObjectPtr>(ScriptJsonBindings::FromJsonName, Json("{\"a\":"), TypeOf(plain))), nullptr);
    const std::string raised = Raised();
    EXPECT_NE(raised.find(error), std::string::npos) << raised;
    // A good text for the same class then succeeds, so the failed call leaves nothing behind.
    EXPECT_NE((Call<ScriptObjectPtr>(ScriptJsonBindings::FromJsonName, Json("{}"), TypeOf(plain))), nullptr);
    EXPECT_EQ(Raised(), "");
}

TEST_F(ScriptJsonBindingsTest, BehaviourClassesAreNeverMadeButTheirInstancesAreWrittenAndRead)
{
    const ScriptClassPtr script = ScriptClassNamed("Mover");
    EXPECT_EQ((Call<ScriptObjectPtr>(ScriptJsonBindings::FromJsonName, Json("{}"), TypeOf(script))), nullptr);
    EXPECT_NE(Raised().find("Game.Mover"), std::string::npos);

    // This instance belongs to a behaviour on an entity, so writing and overwriting it need no new
    // object.
    Entity* entity = MakeEntity("Mover");
    Behaviour* behaviour = AddBehaviour(entity, script);
    ASSERT_NE(behaviour->Instance(), nullptr);
    ScriptStringPtr text = Call<ScriptStringPtr>(ScriptJsonBindings::ToJsonName, behaviour->Instance(), uint8_t{0});
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(TextOf(text), "{}");
    Call<void>(ScriptJsonBindings::FromJsonOverwriteName, Json("{}"), behaviour->Instance());
    EXPECT_EQ(Raised(), "");
}

}  // namespace
