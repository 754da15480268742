// Script download handlers made for a script object on the fake runtime: the object's own
// overrides of the base class receive the bytes in chunk-array pieces and the complete call,
// a false answer stops the download, and without a chunk array each delivery gets an array of
// its size.

#include "modules/web/bindings/script_download_bindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modules/web/bindings/web_request_bindings.h"
#include "modules/web/script_download_handler.h"
#include "modules/web/web_module.h"
#include "modules/web/web_script_methods.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// Common prefix of the entries called here. The tests append the entry name and pass c_str() of
// the joined temporary, which lives until the end of the full expression and so covers the whole
// Call.
constexpr const char* Download = "Engine.Networking.DownloadHandler::";

// Two classes are declared on the fake runtime: a base whose data method counts its calls, and a
// derived class whose overrides record what they receive. A test makes an object of the derived
// class, gives it a native handler with CreateScript, feeds bytes to that handler and pumps it,
// then compares the recorded chunks, bytes and arrays.
class ScriptDownloadBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so this check
        // keeps the rest from using a runtime that was not set up.
        if (HasFatalFailure())
            return;
        core->CommonClasses().ClassWordRef(5) = fake.CoreClass("Byte");
        ScriptDownloadBindings::Register();
        WebRequestBindings::Register();
        // Drop is called on both sides of a test: here before the classes below are declared, and
        // in TearDown while the fixture's runtime still exists.
        WebScriptMethods::Drop();
        const ScriptTypePtr intType = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
        base = fake.AddClass(engine, WebScriptMethods::Namespace, WebScriptMethods::HandlerBaseClass, engineObject);
        // The count shows whether a delivery ended in the base method instead of the override; the
        // chunk-array test expects it to stay at zero.
        Declare(base, WebScriptMethods::ReceiveDataName, {intType, intType}, [this](void*, void**, ScriptObjectPtr*) {
            ++baseCalls;
            return Boxed(1);
        });
        Declare(base, WebScriptMethods::ReceiveContentLengthName, {intType}, [](void*, void**, ScriptObjectPtr*) {
            return ScriptObjectPtr(nullptr);
        });
        Declare(base, WebScriptMethods::CompleteContentName, {}, [](void*, void**, ScriptObjectPtr*) {
            return ScriptObjectPtr(nullptr);
        });
        Declare(base, WebScriptMethods::GetProgressName, {}, [](void*, void**, ScriptObjectPtr*) {
            return ScriptObjectPtr(nullptr);
        });
        // Two of the four methods are overridden below, the data and the completion ones. The
        // content length and progress methods exist on the base alone.
        derived = UserClass("ChunkReader", base);
        Declare(derived, WebScriptMethods::ReceiveDataName, {intType, intType},
                [this](void*, void** arguments, ScriptObjectPtr*) {
                    // The two arguments arrive differently: a reference argument is the array
                    // pointer itself, while an integer argument is a pointer to its value.
                    auto array = static_cast<ScriptArrayPtr>(arguments[0]);
                    const int32_t count = *static_cast<int32_t*>(arguments[1]);
                    chunks.push_back(count);
                    // Copies count bytes and not the array's length, because a reused chunk array
                    // can be larger than its last piece: 500 new bytes in an array of 1000.
                    bytes.append(ScriptArray::ElementAddress(array, 0, 1), size_t(count));
                    arrays.push_back(array);
                    // The piece is pushed before this test, so refuseAt counts deliveries from
                    // one. With refuseAt 2 the first delivery gives 1 < 2 and answers 1, the
                    // second gives 2 < 2 and answers 0. Zero means that no delivery is refused. A
                    // refused piece is recorded all the same.
                    return Boxed(refuseAt == 0 || int(chunks.size()) < refuseAt ? 1 : 0);
                });
        Declare(derived, WebScriptMethods::CompleteContentName, {}, [this](void*, void**, ScriptObjectPtr*) {
            ++completes;
            return ScriptObjectPtr(nullptr);
        });
    }
    void TearDown() override
    {
        WebScriptMethods::Drop();
        BindingTest::TearDown();
    }

    void Declare(ScriptClassPtr klass, const char* name, std::vector<ScriptTypePtr> parameters, ScriptFakeBody body)
    {
        ScriptFakeMethodDeclaration declaration;
        declaration.parameters = std::move(parameters);
        declaration.body = std::move(body);
        fake.AddMethod(klass, name, declaration);
    }
    // The word is first read as the handler base type, then dynamic_cast checks the real type.
    // Another kind of handler, or an empty word, gives null, so the tests assert the result before
    // using it.
    ScriptDownloadHandler* HandlerOf(ScriptObjectPtr object)
    {
        return dynamic_cast<ScriptDownloadHandler*>(static_cast<DownloadHandler*>(HandleStyle::RecordWord(object)));
    }
    // Expects the handler to take the whole body. A stopped handler takes nothing, which is why
    // the refusal test makes its last ReceiveData call directly.
    void Feed(ScriptDownloadHandler* handler, const std::string& body)
    {
        EXPECT_EQ(handler->ReceiveData(reinterpret_cast<const uint8_t*>(body.data()), body.size()), body.size());
    }

    ScriptClassPtr base = nullptr;
    ScriptClassPtr derived = nullptr;
    // Filled together with arrays, one entry for a delivery, so the same index in both belongs to
    // the same call.
    std::vector<int32_t> chunks;
    std::vector<ScriptArrayPtr> arrays;
    std::string bytes;
    int completes = 0;
    int baseCalls = 0;
    int refuseAt = 0;
};

}  // namespace

TEST_F(ScriptDownloadBindingsTest, TheObjectsOverridesReceiveChunkArrayPiecesAndTheCompleteCall)
{
    ScriptObjectPtr object = fake.NewObject(derived);
    Call<void>((std::string(Download) + "CreateScript").c_str(), object);
    ASSERT_EQ(Raised(), "");
    ScriptDownloadHandler* handler = HandlerOf(object);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(WebModule::ScriptHandlerCount(), 1);
    ScriptArrayPtr chunk = ScriptArray::New(fake.CoreClass("Byte"), 1, 1000);
    Call<void>((std::string(Download) + "SetChunkArray").c_str(), object, chunk);
    // 2500 bytes through an array of 1000 make pieces of 1000, 1000 and 500. The alphabet repeats
    // every 26 bytes, so the pieces start with different letters (a, then m as 1000 % 26 is 12,
    // then y as 2000 % 26 is 24), and a repeated or swapped piece would show in the comparison.
    std::string body(2500, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char('a' + i % 26);
    Feed(handler, body);
    // False although all bytes are delivered: running out of data does not end the handler, the
    // complete call does.
    EXPECT_FALSE(handler->Pump());
    EXPECT_EQ(chunks, (std::vector<int32_t>{1000, 1000, 500}));
    EXPECT_EQ(bytes, body);
    for (ScriptArrayPtr used : arrays)
        EXPECT_EQ(used, chunk) << "every delivery reuses the chunk array";
    EXPECT_EQ(baseCalls, 0);
    handler->Complete();
    EXPECT_EQ(completes, 1);
    EXPECT_TRUE(handler->Pump()) << "the pump after the complete call ends the handler";
    Call<void>((std::string(Download) + "Release").c_str(), object);
    EXPECT_EQ(HandleStyle::RecordWord(object), nullptr);
}

TEST_F(ScriptDownloadBindingsTest, WithoutAChunkArrayEachDeliveryGetsItsOwnArrayAndFalseStops)
{
    // Set before the first feed, so that the first delivery is accepted and the second one is
    // refused.
    refuseAt = 2;
    ScriptObjectPtr object = fake.NewObject(derived);
    Call<void>((std::string(Download) + "CreateScript").c_str(), object);
    ScriptDownloadHandler* handler = HandlerOf(object);
    ASSERT_NE(handler, nullptr);
    Feed(handler, std::string(300, 'x'));
    EXPECT_FALSE(handler->Pump());
    ASSERT_EQ(chunks, (std::vector<int32_t>{300}));
    EXPECT_EQ(ScriptArray::Length(arrays[0]), 300u);
    // The bytes are still accepted in full here; the refusal shows in the result of the next pump.
    Feed(handler, std::string(10, 'y'));
    EXPECT_TRUE(handler->Pump()) << "the false answer stops the handler";
    EXPECT_TRUE(handler->Finished());
    // After the stop a single further byte is turned away with a count of zero, and the two
    // recorded chunks are the accepted one and the refused one.
    EXPECT_EQ(handler->ReceiveData(reinterpret_cast<const uint8_t*>("z"), 1), 0u);
    EXPECT_EQ(chunks.size(), 2u);
    Call<void>((std::string(Download) + "SetChunkArray").c_str(), ScriptObjectPtr(nullptr), ScriptArrayPtr(nullptr));
    EXPECT_EQ(Raised(), std::string("NullReferenceException: ") + ScriptDownloadBindings::ScriptNullMessage);
    Call<void>((std::string(Download) + "Release").c_str(), object);
}
