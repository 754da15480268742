// The text module's native calls on the fake script runtime: colours crossing the boundary, a
// script generator read before it was populated, the screen text's own material copy, and the
// null receivers and fonts that raise.

#include <gtest/gtest.h>

#include "graphics/materials/material.h"
#include "math/color.h"
#include "modules/text/font.h"
#include "modules/text/font_module.h"
#include "modules/text/mesh_text.h"
#include "modules/text/screen_text.h"
#include "modules/text/text_bindings.h"
#include "modules/text/text_generator.h"
#include "modules/text/text_script_classes.h"
#include "modules/text/script_text_generator.h"
#include "render/render_classes.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// The script's settings record, laid out as the runtime lays out the managed one.
struct GenerationSettings {
    // The tests pass the address of this record to the native call, so the order and the width of
    // the members are a contract: one that is added, moved or resized shifts those behind it. The
    // font stays null unless a test sets it.
    ScriptObjectPtr font = nullptr;
    ColorRGBAf colour{1, 1, 1, 1};
    int32_t fontSize = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    int32_t fontStyle = 0;
    int32_t richText = 1;
    int32_t bestFit = 0;
    int32_t minimumSize = 10;
    int32_t maximumSize = 40;
    int32_t verticalOverflow = 0;
    int32_t horizontalOverflow = 0;
    int32_t updateBounds = 0;
    int32_t anchor = 0;
    Vector2f extents{200.0f, 50.0f};
    Vector2f pivot{0.5f, 0.5f};
    int32_t generateOutOfBounds = 0;
    int32_t alignByGeometry = 0;
};

class TextBindingsTest : public BindingTest {
protected:
    void RegisterMoreClasses() override
    {
        // The tests produce materials as well as fonts and texts, so both groups of native classes
        // are registered.
        RegisterRenderClasses();
        FontModule::RegisterClasses();
    }
    void SetUp() override
    {
        BindingTest::SetUp();
        // A fatal failure in the base returns from the base's function only; without this check
        // the setup would go on with a runtime that is not ready.
        if (HasFatalFailure())
            return;
        fontClass = EngineClass("Font", engineObject);
        materialClass = EngineClass("Material", engineObject);
        meshTextClass = EngineClass("MeshText", component);
        screenTextClass = EngineClass("ScreenText", behaviour);
        generatorClass = EngineClass("TextGenerator", root);
        // The field in which a script generator keeps the pointer to its native record. Initialise
        // and ReleaseRecord below work on a script object that has it.
        fake.AddField(generatorClass, "nativeRecord", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        // Declared as a value type of exactly the native vertex's size, so that an element of a
        // script array has room for one vertex.
        EngineClass(FontScriptClasses::VertexClassName, nullptr,
                    ScriptFakeClassDeclaration{.isValueType = true, .valueSize = sizeof(UIMeshVertex)});
        // The script classes above were added after the base had set up, so the index is built
        // again to include them. The cached script classes are dropped next, as they may stem from
        // an earlier test's runtime.
        core->RebuildNativeClassIndex();
        FontScriptClasses::Free();
        TextBindings::RegisterAll();
        // Whatever the setup reported is cleared, so a test sees just its own reports.
        reports.Clear();
    }
    void TearDown() override
    {
        // Text meshes given a font left generators behind; their meshes go with the objects.
        TextGeneratorCache::Clear();
        FontScriptClasses::Free();
        BindingTest::TearDown();
    }

    template <class T>
    static T* Produce()
    {
        // Gives an object with its defaults set by Reset. The caller owns it and has to destroy
        // it.
        T* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, Label50, CreateMode::Normal));
        object->Reset();
        return object;
    }

    ScriptClassPtr fontClass = nullptr;
    ScriptClassPtr materialClass = nullptr;
    ScriptClassPtr meshTextClass = nullptr;
    ScriptClassPtr screenTextClass = nullptr;
    ScriptClassPtr generatorClass = nullptr;
};

TEST_F(TextBindingsTest, ColoursAreClampedAndRoundedToBytesGoingInAndDividedComingOut)
{
    MeshText* mesh = Produce<MeshText>();
    ScreenText* screen = Produce<ScreenText>();
    const ColorRGBAf in{1.2f, -0.1f, 0.5f, 1.0f};
    struct Case {
        const char* set;
        const char* get;
        ScriptObjectPtr wrapper;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing. It reads the stored bytes directly, so the setter is checked apart from the
        // getter.
        ColorRGBA32 (*stored)(NativeObject*);
    };
    const Case cases[] = {
        {"Engine.Core.MeshText::SetColor", "Engine.Core.MeshText::GetColor", WrapperOf(mesh),
         [](NativeObject* o) { return static_cast<MeshText*>(o)->GetColor(); }},
        {"Engine.Core.ScreenText::SetColor", "Engine.Core.ScreenText::GetColor", WrapperOf(screen),
         [](NativeObject* o) { return static_cast<ScreenText*>(o)->GetColor(); }},
    };
    // In the same order as the rows above, since one index serves both arrays.
    NativeObject* natives[] = {mesh, screen};
    for (size_t i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        Call<void>(c.set, c.wrapper, &in);
        EXPECT_EQ(Raised(), "");
        // 1.2 is held to 1 and gives 255, -0.1 is held to 0, and 0.5 x 255 = 127.5 rounds up to
        // 128.
        EXPECT_EQ(c.stored(natives[i]), (ColorRGBA32{255, 0, 128, 255})) << c.set;
        ColorRGBAf out;
        Call<void>(c.get, c.wrapper, &out);
        EXPECT_FLOAT_EQ(out.r, 1.0f);
        EXPECT_FLOAT_EQ(out.g, 0.0f);
        // The way back does not restore 0.5: the byte 128 divided by 255 is about 0.502.
        EXPECT_FLOAT_EQ(out.b, 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(out.a, 1.0f);
    }
    NativeObject::Destroy(mesh);
    NativeObject::Destroy(screen);
}

TEST_F(TextBindingsTest, AGeneratorNeverPopulatedCopiesNothingAndANullFontRaises)
{
    ScriptObjectPtr generator = fake.NewObject(generatorClass);
    Call<void>("Engine.Core.TextGenerator::Initialise", generator);
    EXPECT_EQ(Call<int32_t>("Engine.Core.TextGenerator::GetVertexCount", generator), 0);
    ScriptArrayPtr vertices = Call<ScriptArrayPtr>("Engine.Core.TextGenerator::GetVerticesArray", generator);
    EXPECT_EQ(Raised(), "");
    // A generator with no text yet gives an empty array and not null, so a script can loop over it
    // without a check.
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(ScriptArray::Length(vertices), 0u);

    GenerationSettings settings;
    // A value the call would not leave behind; finding it unchanged below shows that the flags
    // were not written.
    int32_t flags = -1;
    EXPECT_EQ(Call<int32_t>("Engine.Core.TextGenerator::PopulateRecord", generator, Text("text"), &settings, &flags), 0);
    EXPECT_EQ(RaisedKind(), "NullReferenceException") << "a null font raises before anything is generated";
    EXPECT_EQ(flags, -1);

    Call<void>("Engine.Core.TextGenerator::ReleaseRecord", generator);
    Call<void>("Engine.Core.TextGenerator::ReleaseRecord", generator);
    EXPECT_EQ(Raised(), "") << "a second release does nothing";
    // After the release the same call that gave 0 above raises, so a released generator differs
    // from one that was never populated. The result is dropped because just the exception counts.
    Call<int32_t>("Engine.Core.TextGenerator::GetVertexCount", generator);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

TEST_F(TextBindingsTest, AScreenTextsMaterialIsItsOwnCopyFromTheFirstRead)
{
    Font* font = Produce<Font>();
    Material* shared = Produce<Material>();
    // The element gets no material of its own, so the first read has to start from this one,
    // reached through the font.
    font->SetMaterialReference(shared->GetInstanceId());
    ScreenText* screen = Produce<ScreenText>();
    screen->SetFont(font->GetInstanceId());
    ScriptObjectPtr wrapper = WrapperOf(screen);

    ScriptObjectPtr first = Call<ScriptObjectPtr>("Engine.Core.ScreenText::GetMaterial", wrapper);
    ASSERT_NE(first, nullptr);
    Material* copy = static_cast<Material*>(ScriptWrapper::NativeObjectOf(first));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, shared) << "the element's own copy, not the font's material";
    // The read changes the element: its reference, unset until now, names the copy from here on.
    EXPECT_EQ(screen->GetMaterialReference(), copy->GetInstanceId());
    ScriptObjectPtr second = Call<ScriptObjectPtr>("Engine.Core.ScreenText::GetMaterial", wrapper);
    EXPECT_EQ(second, first) << "the second read finds the copy already owned";
    EXPECT_EQ(font->GetMaterial(), shared->GetInstanceId()) << "the font keeps its material";

    // The element goes first because it refers to the copy and the font. The copy is destroyed by
    // hand, like the objects the test produced itself.
    NativeObject::Destroy(screen);
    NativeObject::Destroy(copy);
    NativeObject::Destroy(shared);
    NativeObject::Destroy(font);
}

TEST_F(TextBindingsTest, InstanceCallsOnAGoneObjectRaiseTheNullReference)
{
    const ColorRGBAf colour{1, 1, 1, 1};
    // Two kinds of missing receiver are covered: a wrapper whose native object is gone, here and
    // for the font, and a null wrapper for the screen text. Scripts see the same exception for
    // both.
    Call<void>("Engine.Core.MeshText::SetColor", DeadWrapper(meshTextClass), &colour);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    Call<ScriptStringPtr>("Engine.Core.ScreenText::GetText", ScriptObjectPtr{});
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    Call<int32_t>("Engine.Core.Font::GetAscent", DeadWrapper(fontClass));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

TEST_F(TextBindingsTest, AMeshTextsTextAndFontCrossAsStringsAndWrappers)
{
    MeshText* mesh = Produce<MeshText>();
    Font* font = Produce<Font>();
    ScriptObjectPtr wrapper = WrapperOf(mesh);
    // The two letters outside ASCII take two bytes each in UTF-8, so the 5 characters are 7 bytes,
    // and a conversion that went byte by byte would show.
    Call<void>("Engine.Core.MeshText::SetText", wrapper, Text("Grüße"));
    EXPECT_EQ(mesh->GetText(), "Grüße");
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>("Engine.Core.MeshText::GetText", wrapper)), "Grüße");
    Call<void>("Engine.Core.MeshText::SetFont", wrapper, WrapperOf(font));
    EXPECT_EQ(mesh->GetFontReference(), font->GetInstanceId());
    // Compares the wrappers by identity: the script gets back the same object it passed in,
    // although the native side stores an instance id.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.MeshText::GetFont", wrapper), WrapperOf(font));
    // A null argument is allowed where a null receiver is not: it clears the reference to 0.
    Call<void>("Engine.Core.MeshText::SetFont", wrapper, ScriptObjectPtr{});
    EXPECT_EQ(mesh->GetFontReference(), 0);
    NativeObject::Destroy(mesh);
    NativeObject::Destroy(font);
}

}  // namespace
