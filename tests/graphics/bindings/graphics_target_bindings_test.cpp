// The device-side calls of Engine.Core.Graphics and Engine.Core.RenderBuffer on the fake runtime:
// the random-write index checks and their order, and a render buffer's one-shot load action
// consumed by the next target change.

#include <gtest/gtest.h>

#include <string>

#include "graphics/bindings/script_graphics_targets.h"
#include "graphics/compute/compute_buffer.h"
#include "graphics/graphics_caps.h"
#include "graphics/texture/render_texture.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/graphics/bindings/graphics_bindings_fixture.h"

namespace {

using ScriptGraphics::RenderBufferValue;

class GraphicsTargetBindingsTest : public GraphicsBindingsTest {
protected:
    void SetUp() override
    {
        GraphicsBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        formerTargets = GetGraphicsCaps().maxUAVParameters;
        GetGraphicsCaps().maxUAVParameters = 8;
        renderTextureClass = EngineClass("RenderTexture", engineObject);
        bufferClass = EngineClass("ComputeBuffer", root);
        fake.AddField(bufferClass, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        core->RebuildNativeClassIndex();
    }
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        if (texture != nullptr)
            NativeObject::Destroy(texture);
        GetGraphicsCaps().maxUAVParameters = formerTargets;
        GraphicsBindingsTest::TearDown();
    }

    int32_t formerTargets = 0;
    ScriptClassPtr renderTextureClass = nullptr;
    ScriptClassPtr bufferClass = nullptr;
    RenderTexture* texture = nullptr;
};

TEST_F(GraphicsTargetBindingsTest, RandomWriteIndicesAreCheckedBeforeTheTarget)
{
    auto* buffer = new ComputeBuffer(4, 16, 0u);
    ScriptObjectPtr bufferWrapper = fake.NewObject(bufferClass);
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
        HandleStyle::SetRecordWord(bufferWrapper, c.withTarget ? buffer : nullptr);
        if (std::string(c.entry) == "SetRandomWriteTexture")
            Call<void>(name.c_str(), c.index, ScriptObjectPtr(nullptr));
        else
            Call<void>(name.c_str(), c.index, c.withTarget ? bufferWrapper : ScriptObjectPtr(nullptr), int32_t(0));
        EXPECT_EQ(RaisedKind(), c.raised) << c.entry << " " << c.index;
    }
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
    const RenderBufferValue color{texture->GetInstanceId(), RenderSurfaceKind::Color};
    const RenderBufferValue depth{texture->GetInstanceId(), RenderSurfaceKind::Depth};

    Call<void>("Engine.Core.RenderBuffer::SetLoadAction", &color, int32_t(0x102));
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(Call<int32_t>("Engine.Core.RenderBuffer::GetLoadAction", &color), 2) << "the low byte is kept";
    Call<void>("Engine.Core.Graphics::SetRenderTarget", &color, &depth, int32_t(0), int32_t(-1), int32_t(0));
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(Call<int32_t>("Engine.Core.RenderBuffer::GetLoadAction", &color), 0);
    Call<void>("Engine.Core.Graphics::SetRenderTarget", &color, &depth, int32_t(0), int32_t(-1), int32_t(0));
    EXPECT_EQ(Call<int32_t>("Engine.Core.RenderBuffer::GetLoadAction", &color), 0);

    // A value no get entry made names no surface.
    const RenderBufferValue made{987654, RenderSurfaceKind::Color};
    Call<int32_t>("Engine.Core.RenderBuffer::GetStoreAction", &made);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

}  // namespace
