// A GUI drawn on the OpenGL device through the frame's hooks over the sample's lit cube: a fake
// script behaviour (standing where a script's GUI method would) declares one window with a
// nine-sliced background and a title, holding a label, a button, a toggle and a scroll area
// clipped to its rect, and draws a label outside the window; the module's window call draws the
// window's background from its style. The GUI's three built-in shaders, loaded from the built-in
// resources the sample writer stores (no shader is registered under their names, so the built-in
// table finds them), draw it with the default DejaVu Sans font. The 320 x 240 frame, repainted
// after the cameras through the display pass, equals its golden image; after a queued press and
// release on the button, whose handler flips the toggle, the second frame equals its own. Without
// that font the built-in resources' default font draws the same frames. The tests skip only when
// no OpenGL context can be made.

#include <gtest/gtest.h>

#include <functional>

#include "graphics/materials/material.h"
#include "graphics/shader.h"
#include "modules/text/font_module.h"
#include "modules/text/text_generator.h"
#include "modules/ui/gui/gui_controls.h"
#include "modules/ui/gui/gui_module.h"
#include "modules/ui/gui/gui_style_materials.h"
#include "modules/ui/gui/gui_style_resources.h"
#include "modules/ui/gui/gui_window_script_calls.h"
#include "runtime/frame_hook_table.h"
#include "runtime/frame_loop.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/graphics/golden_image.h"
#include "tests/modules/text/font_test_support.h"
#include "tests/modules/ui/gui/gui_test_support.h"
#include "tests/render/camera/gl_camera_frame_fixture.h"
#include "tests/render/splash/stored_splash_builtins.h"

namespace {

// A light frame two texels wide around a translucent dark inside, nine-sliced with borders of 2.
constexpr ColorRGBA32 F{200, 205, 215, 255};
constexpr ColorRGBA32 D{48, 52, 64, 235};
const ColorRGBA32 WindowTexels[36] = {F, F, F, F, F, F,  //
                                      F, F, F, F, F, F,  //
                                      F, F, D, D, F, F,  //
                                      F, F, D, D, F, F,  //
                                      F, F, F, F, F, F,  //
                                      F, F, F, F, F, F};
const ColorRGBA32 ButtonTexel[1] = {{90, 110, 150, 255}};
const ColorRGBA32 ToggleOffTexel[1] = {{110, 40, 40, 255}};
const ColorRGBA32 ToggleOnTexel[1] = {{40, 150, 70, 255}};
const ColorRGBA32 StripeTexel[1] = {{230, 180, 60, 255}};

const Rectf WindowRect{20, 16, 200, 170};
const Rectf ButtonRect{10, 48, 80, 22};  // inside the window
const Rectf ToggleRect{100, 48, 90, 22};
const Rectf ScrollRect{10, 80, 180, 60};

class GLGUIWindowFrameTest : public GLCameraFrameTest {
protected:
    GLGUIWindowFrameTest()
    {
        frameWidth = 320;
        frameHeight = 240;
    }
    std::vector<EngineTestLibrary> MoreLibraries() const override { return {TextTestLibrary()}; }
    void BeforeClassInitialise() override { FontModule::Init(); }

    void SetUp() override
    {
        folder = FontTestFiles::MakeFixtureFolder({"DejaVuSans.ttf"});
        GLCameraFrameTest::SetUp();
        if (gl == nullptr)
            return;
        ASSERT_NO_FATAL_FAILURE(builtins.Open());
        font = MakeTestDynamicFont({"DejaVu Sans"}, 13);
        made.push_back(font);
        GUIStyleResources::SetDefaultFont(font->GetInstanceId());
        ASSERT_TRUE(runtime.Install());
        GUIModule::Initialise();
        GUIManager::Get()->SetBehaviourAccess(FakeGUIBehaviourAccess());
        // The window's background is the module's own: the window's style wrapper holds the style.
        GUIWindowCalls calls = GUIWindowScriptCalls::Calls();
        calls.callFunction = [](GUIWindow& window, GUIState& state) { Current()->WindowContents(window, state); };
        GUIWindowManager::SetCalls(calls);
        Current() = this;
        MakeStyles();
        behaviour.name = "sample";
        behaviour.body = [this](GUIState& state, int32_t) {
            Body(state);
            return false;
        };
        GUIManager::Get()->LinkBehaviour(&behaviour.node);
    }
    void TearDown() override
    {
        if (gl != nullptr) {
            BehaviourUpdateList::Remove(&behaviour.node);
            GUIWindowManager::SetCalls(GUIWindowCalls());
            GUIModule::Shutdown();
            Current() = nullptr;
            GUIStyleResources::SetDefaultFont(0);
            TextGeneratorCache::Clear();
            GUICallLog::Calls().clear();
            InputEventQueue::Get().Clear();
            // The materials go before the stored shaders they draw with.
            for (Material* (*material)() :
                 {&GUIStyleMaterials::Texture, &GUIStyleMaterials::Text, &GUIStyleMaterials::ScriptTexture})
                NativeObject::Destroy(material());
            builtins.Close();
        }
        SetScriptWrapperNativePointerOffset(0);
        GLCameraFrameTest::TearDown();
        FontTestFiles::RemoveFixtureFolder(folder);
    }

    static GLGUIWindowFrameTest*& Current()
    {
        static GLGUIWindowFrameTest* current = nullptr;
        return current;
    }

    Texture2D* MakeTexture(const ColorRGBA32* texels, int32_t side)
    {
        auto* texture = Make<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(side, side, 4, 0, 1, 1));
        texture->GetSettings().filterMode = TextureSettings::FilterPoint;
        texture->SetPixels32(0, texels, uint32_t(side * side));
        texture->Apply(false, false);
        return texture;
    }
    static GUIControlContent Content(const char* text)
    {
        GUIControlContent content;
        for (const char* c = text; *c != 0; ++c)
            content.text.push_back(char16_t(uint8_t(*c)));
        return content;
    }
    void MakeStyles()
    {
        windowStyle.normal.background.instanceId = MakeTexture(WindowTexels, 6)->GetInstanceId();
        windowStyle.onNormal = windowStyle.normal;
        windowStyle.normal.textColor = windowStyle.onNormal.textColor = ColorRGBAf(0.95f, 0.9f, 0.6f, 1.0f);
        windowStyle.border = EdgeInsets{2, 2, 2, 2};
        windowStyle.padding = EdgeInsets{6, 6, 4, 6};
        windowStyle.alignment = 1;  // the title at the upper centre
        labelStyle.normal.textColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        labelStyle.alignment = 3;
        buttonStyle.normal.background.instanceId = MakeTexture(ButtonTexel, 1)->GetInstanceId();
        buttonStyle.normal.textColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        buttonStyle.alignment = 4;
        toggleStyle = buttonStyle;
        toggleStyle.normal.background.instanceId = MakeTexture(ToggleOffTexel, 1)->GetInstanceId();
        toggleStyle.onNormal.background.instanceId = MakeTexture(ToggleOnTexel, 1)->GetInstanceId();
        toggleStyle.onNormal.textColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        stripeStyle.normal.background.instanceId = MakeTexture(StripeTexel, 1)->GetInstanceId();
        stripeStyle.normal.textColor = ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f);
        stripeStyle.alignment = 3;
        stripeStyle.padding = EdgeInsets{4, 0, 0, 0};
    }

    // The sample's GUI method.
    void Body(GUIState& state)
    {
        GUIWindowDeclaration window = {};
        window.id = 1;
        window.rect = WindowRect;
        window.function = windowFunction;
        window.style = windowStyleWrapper;
        const GUIControlContent title = Content("Window");
        window.title = &title;
        GUIWindowManager::DoWindow(state, window);
        GUIControls::DoLabel(state, Rectf(24, 200, 200, 20), Content("Outside the window"), labelStyle);
    }
    void WindowContents(GUIWindow&, GUIState& state)
    {
        GUIControls::DoLabel(state, Rectf(10, 24, 180, 20), Content("A label"), labelStyle);
        if (GUIControls::DoButton(state, ButtonRect, Content("Button"), buttonStyle))
            toggled = !toggled;
        const int32_t toggleId = state.GetControlIDWithRect(0x1234, GUIFocusType::Focusable, ToggleRect);
        GUIControls::Toggle(state, ToggleRect, toggleId, toggled, Content(toggled ? "On" : "Off"), toggleStyle);
        // A scroll area: rows of 24 scrolled up by 6, the first cut at its top edge and the third at its
        // bottom edge.
        state.clipStack.Push(state.Event(), ScrollRect, 0.0f, -6.0f, Vector2f(), false);
        for (int32_t row = 0; row < 4; ++row)
            GUIControls::DoLabel(state, Rectf(0, float(row * 24), 170, 20),
                                 Content(row % 2 == 0 ? "Scrolled row" : "Another row"), stripeStyle);
        state.clipStack.Pop(state.Event());
    }

    GoldenFrame RunGUIFrame()
    {
        Renderer::ProcessPendingUpdates(true);
        FrameHookTable::Get().Call(FrameHookSlot::GuiInputPump);
        gl->BeginFrameRendering();
        FrameLoop::RenderFrame(false);
        gl->PresentFrame();
        GoldenFrame frame;
        EXPECT_TRUE(ReadGoldenFrame(*gl, frameWidth, frameHeight, frame));
        return frame;
    }
    void Queue(int32_t type, Vector2f at)
    {
        InputEvent event;
        event.Init(0);
        event.type = type;
        event.pointerPosition = at;
        InputEventQueue::Get().Push(event);
    }

    std::filesystem::path folder;
    StoredSplashBuiltins builtins;
    Font* font = nullptr;
    ScriptFakeRuntime runtime;
    ScriptObjectPtr windowFunction = nullptr;
    ScriptObjectPtr windowStyleWrapper = nullptr;
    FakeGUIBehaviour behaviour;
    GUIControlStyle windowStyle, labelStyle, buttonStyle, toggleStyle, stripeStyle;
    bool toggled = false;

    // The window's two frames, before and after a click on its button, against their golden images.
    void ExpectGoldenFramesBeforeAndAfterAClick();
};

void GLGUIWindowFrameTest::ExpectGoldenFramesBeforeAndAfterAClick()
{
    MakeSceneCamera(2);
    windowFunction = runtime.NewObject(runtime.CoreClass("Object"));
    // A style wrapper as the core assembly's classes give one: its native word is a field.
    ScriptClassPtr styleClass = runtime.AddClass(runtime.AddImage("EngineCore"), "Engine.GUI", "GUIStyle",
                                                 runtime.CoreClass("Object"));
    const ScriptFieldPtr word =
        runtime.AddField(styleClass, "nativePointer", ScriptFakeRuntime::TypeOf(runtime.CoreClass("IntPtr")));
    SetScriptWrapperNativePointerOffset(GetScriptRuntimeApi().FieldOffset(word));
    windowStyleWrapper = runtime.NewObject(styleClass);
    HandleStyle::SetRecordWord(windowStyleWrapper, &windowStyle);
    const struct {
        Material* (*material)();
        const char* resourceName;
    } stored[] = {{&GUIStyleMaterials::Texture, GUIStyleMaterials::TextureShaderResourceName},
                  {&GUIStyleMaterials::Text, GUIStyleMaterials::TextShaderResourceName},
                  {&GUIStyleMaterials::ScriptTexture, GUIStyleMaterials::ScriptTextureShaderResourceName}};
    for (const auto& row : stored) {
        const int32_t storedId = GetBuiltinResourceManager()->FindInstanceId(&Shader::typeRecord, row.resourceName);
        ASSERT_NE(storedId, 0) << "the built-in table has no row for " << row.resourceName;
        const Shader* shader = row.material()->GetShader();
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->GetInstanceId(), storedId) << row.resourceName << " is drawn by " << shader->GetName();
    }
    reports.Clear();
    RunGUIFrame();  // the first frame lays the window out
    const GoldenFrame before = RunGUIFrame();
    ExpectNoReport();
    std::string mismatch = CompareWithGolden("gui_window", before);
    EXPECT_TRUE(mismatch.empty()) << mismatch;

    const Vector2f button(WindowRect.x + ButtonRect.x + 20, WindowRect.y + ButtonRect.y + 10);
    Queue(InputEventType::PointerPress, button);
    Queue(InputEventType::PointerRelease, button);
    const GoldenFrame after = RunGUIFrame();
    EXPECT_TRUE(toggled) << "the button's handler flipped the toggle";
    EXPECT_EQ(InputEventQueue::Get().Count(), 0u) << "the GUI used both events";
    mismatch = CompareWithGolden("gui_window_toggled", after);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

TEST_F(GLGUIWindowFrameTest, AWindowOfControlsMatchesItsGoldenFramesBeforeAndAfterAClick)
{
    ExpectGoldenFramesBeforeAndAfterAClick();
}

// Without a default font the styles draw with the built-in resources' font, read from its stored
// form (a dynamic DejaVu Sans of size 13 over its embedded face, with its own atlas texture): the
// same frames.
TEST_F(GLGUIWindowFrameTest, TheBuiltinFontDrawsTheSameFramesAsAFontMadeHere)
{
    const int32_t builtinFont = GetBuiltinResourceManager()->FindInstanceId(&Font::typeRecord, Font::BuiltinFontName);
    ASSERT_NE(builtinFont, 0) << "the built-in table has no row for the default font";
    GUIStyleResources::SetDefaultFont(0);
    ExpectGoldenFramesBeforeAndAfterAClick();
    auto* font = static_cast<Font*>(ObjectRef::Dereference(builtinFont));
    ASSERT_NE(font, nullptr) << "the built-in font was not loaded";
    EXPECT_EQ(font->GetFontSize(), 13);
    EXPECT_TRUE(font->Data().IsDynamic());
    EXPECT_EQ(font->GetTexture(), GetBuiltinResourceManager()->FindInstanceId(&Texture2D::typeRecord,
                                                                              Font::BuiltinFontName))
        << "the glyphs go into the built-in atlas texture";
}

}  // namespace
