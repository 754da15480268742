// The device-side calls of Engine.Core.Graphics and Engine.Core.RenderBuffer on the fake runtime:
// the random-write index checks and their order, a render buffer's one-shot load action
// consumed by the next target change, and a render buffer struct of another layout refused when
// the assembly loads and by every call that takes one.

#include <gtest/gtest.h>

#include <string>

#include "graphics/bindings/script_graphics_targets.h"
#include "graphics/compute/compute_buffer.h"
#include "graphics/graphics_caps.h"
#include "graphics/texture/render_texture.h"
#include "scripting/script_class_cache.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/graphics/bindings/graphics_bindings_fixture.h"

namespace {

using ScriptGraphics::RenderBufferValue;

// Fixture for calls that reach the device's targets. It fixes the random-write limit at 8 so the
// boundary indices do not depend on the device, and it declares the script classes the tests wrap.
// A test that needs a render texture stores it in the texture field, and TearDown then destroys
// it.
class GraphicsTargetBindingsTest : public GraphicsBindingsTest {
protected:
    void SetUp() override
    {
        GraphicsBindingsTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // tested here before anything the base prepares is used.
        if (HasFatalFailure())
            return;
        // The capabilities are shared beyond this test, so the former limit is kept and TearDown
        // writes it back.
        formerTargets = GetGraphicsCaps().maxUAVParameters;
        GetGraphicsCaps().maxUAVParameters = 8;
        renderTextureClass = EngineClass("RenderTexture", engineObject);
        bufferClass = EngineClass("ComputeBuffer", root);
        fake.AddField(bufferClass, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        // The index is rebuilt last, once both classes and the pointer field are in place.
        core->RebuildNativeClassIndex();
    }
    void TearDown() override
    {
        // The active target is cleared before the texture is destroyed, so the texture is not
        // still the current target when it goes.
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        if (texture != nullptr)
            NativeObject::Destroy(texture);
        GetGraphicsCaps().maxUAVParameters = formerTargets;
        GraphicsBindingsTest::TearDown();
    }

    int32_t formerTargets = 0;
    ScriptClassPtr renderTextureClass = nullptr;
    ScriptClassPtr bufferClass = nullptr;
    // Owned by the fixture once a test assigns it; it stays null in a test that makes no texture.
    RenderTexture* texture = nullptr;
};

TEST_F(GraphicsTargetBindingsTest, RandomWriteIndicesAreCheckedBeforeTheTarget)
{
    // Owned by this test. The wrapper only carries its address, so the address is taken out of the
    // wrapper before the delete at the end.
    auto* buffer = new ComputeBuffer(4, 16, 0u);
    ScriptObjectPtr bufferWrapper = fake.NewObject(bufferClass);
    // With a limit of 8 the valid indices are 0 to 7, so -1 and 8 lie just outside and 7 is the
    // last one accepted. A null texture is accepted at a valid index, while a null buffer raises.
    // The buffer rows with a bad index and no target show the order: the index exception comes
    // first, and only index 0 gets as far as the null check.
    const struct {
        const char* entry;
        int32_t index;
        bool withTarget;
        const char* raised;
    } cases[] = {
        {"SetRandomWriteTexture", -1, false, "IndexOutOfRangeException"},
        {"SetRandomWriteTexture", 8, false, "IndexOutOfRangeException"},
        {"SetRandomWriteTexture", 7, false, ""},
        {"SetRandomWriteBuffer", 0, false, "NullReferenceException"},
        {"SetRandomWriteBuffer", -1, false, "IndexOutOfRangeException"},
        {"SetRandomWriteBuffer", 8, false, "IndexOutOfRangeException"},
        {"SetRandomWriteBuffer", 3, true, ""},
    };
    for (const auto& c : cases) {
        const std::string name = std::string("Engine.Core.Graphics::") + c.entry;
        // Set again for each row, so a row without a target never sees the address left by another
        // row.
        HandleStyle::SetRecordWord(bufferWrapper, c.withTarget ? buffer : nullptr);
        // The two entries take different argument lists. The null is passed as a typed
        // ScriptObjectPtr, since a bare nullptr would have a type of its own in the template call.
        if (std::string(c.entry) == "SetRandomWriteTexture")
            Call<void>(name.c_str(), c.index, ScriptObjectPtr(nullptr));
        else
            Call<void>(name.c_str(), c.index, c.withTarget ? bufferWrapper : ScriptObjectPtr(nullptr), int32_t(0));
        EXPECT_EQ(RaisedKind(), c.raised) << c.entry << " " << c.index;
    }
    // Repeats a refused call to read the whole message, which has to name the limit of 8 set in
    // SetUp.
    Call<void>("Engine.Core.Graphics::SetRandomWriteTexture", int32_t(8), ScriptObjectPtr(nullptr));
    const std::string message = Raised();
    EXPECT_NE(message.find(" 8 "), std::string::npos) << message;
    EXPECT_NE(message.find(" 8 targets"), std::string::npos) << message;
    HandleStyle::SetRecordWord(bufferWrapper, nullptr);
    delete buffer;
}

TEST_F(GraphicsTargetBindingsTest, ALoadActionIsConsumedByTheNextTargetChange)
{
    texture = static_cast<RenderTexture*>(
        ProduceObject(&RenderTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    texture->SetWidth(32);
    texture->SetHeight(16);
    // The values are built by hand from the texture's instance id and a surface kind, the two
    // words a script would hold.
    const RenderBufferValue color{texture->GetInstanceId(), RenderSurfaceKind::Color};
    const RenderBufferValue depth{texture->GetInstanceId(), RenderSurfaceKind::Depth};

    // 0x102 has a bit set above the low byte: 0x102 & 0xFF is 2, so 2 is what the getter has to
    // return.
    Call<void>("Engine.Core.RenderBuffer::SetLoadAction", &color, int32_t(0x102));
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(Call<int32_t>("Engine.Core.RenderBuffer::GetLoadAction", &color), 2) << "the low byte is kept";
    Call<void>("Engine.Core.Graphics::SetRenderTarget", &color, &depth, int32_t(0), int32_t(-1), int32_t(0));
    EXPECT_EQ(Raised(), "");
    // The target change used up the action, so the stored value is back at 0 without a script call
    // to reset it.
    EXPECT_EQ(Call<int32_t>("Engine.Core.RenderBuffer::GetLoadAction", &color), 0);
    // A second change with the same buffers must leave the 0 alone and not bring the earlier
    // action back.
    Call<void>("Engine.Core.Graphics::SetRenderTarget", &color, &depth, int32_t(0), int32_t(-1), int32_t(0));
    EXPECT_EQ(Call<int32_t>("Engine.Core.RenderBuffer::GetLoadAction", &color), 0);

    // A value no get entry made names no surface.
    const RenderBufferValue made{987654, RenderSurfaceKind::Color};
    Call<int32_t>("Engine.Core.RenderBuffer::GetStoreAction", &made);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

// The struct as a build that put each field in a slot of its own would lay it out: the second
// word lies at byte 8, where the engine has nothing.
class RenderBufferLayoutTest : public GraphicsTargetBindingsTest {
protected:
    // Replaces the base fixture's field declaration. Only surfaceKind is moved, from byte 4 to
    // byte 8; renderTextureId stays at byte 0, so the mismatch report concerns one field alone.
    void DeclareRenderBufferFields() override
    {
        const ScriptTypePtr intType = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
        fake.AddFieldAt(renderBufferClass, "renderTextureId", intType, 0);
        fake.AddFieldAt(renderBufferClass, "surfaceKind", intType, 8);
    }
};

TEST_F(RenderBufferLayoutTest, AStructOfAnotherLayoutIsReportedOnLoadAndEveryCallThatTakesItRaises)
{
    // Runs the callbacks that belong to loading the assembly, which is where the layouts are
    // compared and the mismatch is reported.
    ScriptClassCache::RunBuildCallbacks();
    EXPECT_EQ(reports.CountContaining({"Engine.Core.RenderBuffer", "surfaceKind lies at byte 8, the engine's at 4"}),
              1u);

    texture = static_cast<RenderTexture*>(
        ProduceObject(&RenderTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    texture->SetWidth(32);
    texture->SetHeight(16);
    ScriptObjectPtr wrapper = WrapperOf(texture);
    const RenderBufferValue color{texture->GetInstanceId(), RenderSurfaceKind::Color};
    const RenderBufferValue depth{texture->GetInstanceId(), RenderSurfaceKind::Depth};
    auto* recording = static_cast<RecordingGraphicsDevice*>(device);
    // Counted after the texture is set up, so a later difference can only come from the script
    // calls below.
    const size_t calls = recording->calls.size();
    // The -5 in both fields is a marker: a getter that wrote its result before checking the layout
    // would overwrite it.
    RenderBufferValue out{-5, -5};
    Call<void>("Engine.Core.RenderTexture::GetColorBuffer", wrapper, &out);
    EXPECT_EQ(RaisedKind(), "EngineException");
    Call<void>("Engine.Core.Graphics::GetActiveDepthBuffer", &out);
    EXPECT_EQ(RaisedKind(), "EngineException");
    EXPECT_EQ(out.renderTextureId, -5) << "nothing written into the script's struct";
    EXPECT_EQ(out.surfaceKind, -5);
    // The color buffer getter has to refuse before it creates the texture's surfaces.
    EXPECT_FALSE(texture->IsCreated()) << "and nothing made for it";

    Call<void>("Engine.Core.RenderBuffer::SetLoadAction", &color, int32_t(2));
    EXPECT_EQ(RaisedKind(), "EngineException");
    Call<void>("Engine.Core.Graphics::SetRenderTarget", &color, &depth, int32_t(0), int32_t(-1), int32_t(0));
    const std::string raised = Raised();
    // Searching backwards from position 0 can only match at the start, so this tests that the
    // message begins with this text.
    EXPECT_EQ(raised.rfind("EngineException: The script record Engine.Core.RenderBuffer", 0), 0u) << raised;
    EXPECT_EQ(recording->calls.size(), calls) << "the device was not asked";
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
    // The four refused calls above raised exceptions but added no report of their own.
    EXPECT_EQ(reports.CountContaining({"Engine.Core.RenderBuffer"}), 1u) << "reported once, at the load";
}

}  // namespace
