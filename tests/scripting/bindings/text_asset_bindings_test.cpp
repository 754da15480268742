// The text asset calls on the fake runtime: the string stops at an embedded zero byte while the
// byte array keeps every byte, and a null or destroyed receiver raises null-reference.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "scripting/text_asset.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// Holds one text asset that the tests refill through SetText, and points common class word 5 at
// Byte for the duration of a test.
class TextAssetBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        textAssetClass = EngineClass("TextAsset", engineObject);
        formerByte = core->CommonClasses().ClassWordRef(5);
        core->CommonClasses().ClassWordRef(5) = fake.CoreClass("Byte");
        // Comes after the TextAsset class is made, so that the rebuilt index includes it.
        core->RebuildNativeClassIndex();
        asset = static_cast<TextAsset*>(ProduceObject(&TextAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        ASSERT_NE(asset, nullptr);
    }
    void TearDown() override
    {
        // After a failed SetUp core can be null, and TearDown still runs.
        if (core != nullptr)
            core->CommonClasses().ClassWordRef(5) = formerByte;
        BindingTest::TearDown();
    }

    // Gives the array's bytes as a string. A null array becomes "<null>", so a failed call cannot
    // pass for an empty asset.
    std::string Bytes(ScriptObjectPtr self)
    {
        ScriptArrayPtr array = Call<ScriptArrayPtr>("Engine.Core.TextAsset::GetBytes", self);
        if (array == nullptr)
            return "<null>";
        const uint32_t length = ScriptArray::Length(array);
        // The length is passed explicitly, which keeps zero bytes inside the string; without it
        // the copy would end at the first one.
        return length != 0 ? std::string(ScriptArray::ElementAddress(array, 0, 1), length) : std::string();
    }

    ScriptClassPtr textAssetClass = nullptr;
    ScriptClassPtr formerByte = nullptr;
    TextAsset* asset = nullptr;
};

TEST_F(TextAssetBindingsTest, TheTextStopsAtAZeroByteAndTheBytesDoNot)
{
    const struct {
        // A view with an explicit length, since one made from the bare literal would end at the
        // zero byte: "head\0tail" is 4 + 1 + 4 = 9 bytes, of which the text call returns the first
        // 4.
        std::string_view stored;
        const char* text;
    } cases[] = {
        {std::string_view("head\0tail", 9), "head"},
        {std::string_view("\0all", 4), ""},
        {"plain", "plain"},
        {"", ""},
    };
    ScriptObjectPtr self = WrapperOf(asset);
    ASSERT_NE(self, nullptr);
    for (const auto& c : cases) {
        asset->SetText(c.stored, 1);
        EXPECT_EQ(TextOf(Call<ScriptStringPtr>("Engine.Core.TextAsset::GetText", self)), c.text);
        EXPECT_EQ(Bytes(self), std::string(c.stored));
        EXPECT_EQ(Raised(), "");
    }
}

TEST_F(TextAssetBindingsTest, ANullOrDestroyedReceiverRaisesNullReference)
{
    // A null reference and a wrapper whose native object is gone have to behave alike: null as the
    // result and the same kind of exception from both calls.
    for (ScriptObjectPtr self : {ScriptObjectPtr(nullptr), DeadWrapper(textAssetClass)}) {
        EXPECT_EQ(Call<ScriptStringPtr>("Engine.Core.TextAsset::GetText", self), nullptr);
        EXPECT_EQ(RaisedKind(), "NullReferenceException");
        EXPECT_EQ(Call<ScriptArrayPtr>("Engine.Core.TextAsset::GetBytes", self), nullptr);
        EXPECT_EQ(RaisedKind(), "NullReferenceException");
    }
}

}  // namespace
