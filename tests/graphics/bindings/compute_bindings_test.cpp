// The compute shader's and the compute buffer's script calls on the fake runtime, over the
// recording device: a missing kernel reported and raised, thread-group sizes zeroed before an
// invalid kernel raises, transfers sized by the array's own layout (more than the buffer holds
// passes count x stride, a partial element is cut, a differing script element size or an array
// of references is refused), a size past a device buffer refused, counters only for counter
// kinds, a second release doing nothing, and the three property stores taking only a live
// buffer's handle.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/compute/compute_buffer.h"
#include "graphics/compute/compute_shader_asset.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/property_sheet.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/graphics/bindings/graphics_bindings_fixture.h"

namespace {

// Joined with the method name that follows, since adjacent string literals merge: SHADER
// "FindKernel" is "Engine.Core.ComputeShader::FindKernel".
#define SHADER "Engine.Core.ComputeShader::"
#define BUFFER "Engine.Core.ComputeBuffer::"

// The slots under which the recording device lists these calls. The tests count and read calls by
// them, so they have to match the recording.
constexpr int32_t SlotSetData = 187;
constexpr int32_t SlotGetData = 188;
constexpr int32_t SlotCopyCounter = 190;
constexpr int32_t SlotDestroyBuffer = 201;

// Puts the recording device in place as the real device and registers the two script classes, so
// that script calls made through Call can be checked by what reaches the device. It owns the
// shader asset and remembers the buffers it makes, and gives both back while the recording device
// is still in use.
class ComputeBindingsTest : public GraphicsBindingsTest {
protected:
    void SetUp() override
    {
        GraphicsBindingsTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so its members may not be
        // ready for use here.
        if (HasFatalFailure())
            return;
        // Buffers take their ids from the real device.
        formerReal = GetRealGraphicsDevice();
        SetRealGraphicsDevice(device);
        recording = static_cast<RecordingGraphicsDevice*>(device);
        shaderClass = EngineClass("ComputeShader", engineObject);
        bufferClass = EngineClass("ComputeBuffer", root);
        // The script object keeps its native buffer in this field, so the class needs it before
        // objects of that class are made.
        fake.AddField(bufferClass, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        // Has to follow the registration of the classes above, so that the index includes them.
        core->RebuildNativeClassIndex();
    }
    void TearDown() override
    {
        // Covers buffers a test has already released too: a second Release does nothing.
        for (ScriptObjectPtr buffer : buffers)
            Call<void>(BUFFER "Release", buffer);
        if (asset != nullptr)
            NativeObject::Destroy(asset);
        // Only after the buffers and the asset are gone, so that their destruction still reaches
        // the device that made them.
        SetRealGraphicsDevice(formerReal);
        SetThreadGraphicsDevice(device);
        GraphicsBindingsTest::TearDown();
    }

    // One kernel "Fill" of 8 x 4 x 2 threads on the null device.
    ScriptObjectPtr MakeShader()
    {
        ComputeKernel kernel;
        kernel.kernelName = ShaderPropertyNameToID("Fill");
        kernel.threadGroupSize.values[0] = 8;
        kernel.threadGroupSize.values[1] = 4;
        kernel.threadGroupSize.values[2] = 2;
        ComputeShaderVariant variant;
        variant.rendererKind = int32_t(GraphicsDeviceType::Null);
        variant.kernels.push_back(kernel);
        asset = static_cast<ComputeShaderAsset*>(
            ProduceObject(&ComputeShaderAsset::typeRecord, 0, Label20, CreateMode::Normal));
        asset->SetName("Filler");
        // The only kernel of the only variant, so "Fill" has index 0 and index 1 is already
        // invalid.
        asset->GetVariants().push_back(variant);
        return WrapperOf(asset);
    }
    // Construct runs as a script call and may raise, in which case the object comes back without a
    // native buffer. It is remembered in either case, so tests need not release it.
    ScriptObjectPtr NewBuffer(int32_t count, int32_t stride, int32_t kind = 0)
    {
        ScriptObjectPtr buffer = fake.NewObject(bufferClass);
        Call<void>(BUFFER "Construct", buffer, count, stride, kind);
        buffers.push_back(buffer);
        return buffer;
    }
    // Null after a release or a refused construction, because the object's record word is then
    // empty.
    static ComputeBuffer* NativeOf(ScriptObjectPtr buffer)
    {
        return static_cast<ComputeBuffer*>(HandleStyle::RecordWord(buffer));
    }
    // The byte count of the last transfer of the slot, "" when none.
    std::string LastByteCount(int32_t slot) const
    {
        // Searches from the newest call backwards. The byte count is the last argument, so the
        // text after the final ", " is enough: "a, b, 32" gives "32".
        for (auto call = recording->calls.rbegin(); call != recording->calls.rend(); ++call)
            if (call->slot == slot)
                return call->arguments.substr(call->arguments.rfind(", ") + 2);
        return "";
    }

    // The buffer handle the sheet stores under the id, 0 when none.
    static uint32_t StoredBuffer(const PropertySheet& sheet, ShaderPropertyId id)
    {
        uint32_t count = 0;
        // The sheet returns untyped storage, so the handle is copied out by its bytes, and only
        // when exactly one value is stored.
        const void* values = sheet.GetArrayValues(PropertyKind::Buffer, id, &count);
        uint32_t handle = 0;
        if (values != nullptr && count == 1)
            std::memcpy(&handle, values, sizeof(handle));
        return handle;
    }

    GraphicsDevice* formerReal = nullptr;
    RecordingGraphicsDevice* recording = nullptr;
    ScriptClassPtr shaderClass = nullptr;
    ScriptClassPtr bufferClass = nullptr;
    ComputeShaderAsset* asset = nullptr;
    // Every buffer made through NewBuffer, for TearDown to release.
    std::vector<ScriptObjectPtr> buffers;
};

TEST_F(ComputeBindingsTest, AMissingKernelIsReportedAndRaisedAndAnInvalidOneZeroesTheSizes)
{
    ScriptObjectPtr shader = MakeShader();
    EXPECT_EQ(Call<int32_t>(SHADER "FindKernel", shader, Text("Fill")), 0);
    EXPECT_TRUE(Call<bool>(SHADER "HasKernel", shader, Text("Fill")));
    EXPECT_EQ(Raised(), "");
    // Drops earlier reports, so the count below belongs to the failed search alone.
    reports.Clear();
    Call<int32_t>(SHADER "FindKernel", shader, Text("Clear"));
    EXPECT_EQ(RaisedKind(), "EngineException");
    // The report has to name both the shader and the kernel.
    EXPECT_EQ(reports.CountContaining({"Filler", "Clear"}), 1u);
    EXPECT_FALSE(Call<bool>(SHADER "HasKernel", shader, Text("Clear")));

    // All start at 9, so both the real sizes and the later zeros must have been written by the
    // call.
    uint32_t x = 9, y = 9, z = 9;
    Call<void>(SHADER "GetKernelThreadGroupSizes", shader, int32_t(0), &x, &y, &z);
    EXPECT_EQ(Raised(), "");
    // 8 * 100 + 4 * 10 + 2 = 842: one number checks the three sizes and their order.
    EXPECT_EQ(x * 100 + y * 10 + z, 842u);
    Call<void>(SHADER "GetKernelThreadGroupSizes", shader, int32_t(1), &x, &y, &z);
    EXPECT_EQ(RaisedKind(), "EngineException");
    // The sizes are zeroed even though the call raises, so a script that catches the exception
    // doesn't go on with the old 8, 4 and 2.
    EXPECT_EQ(x + y + z, 0u);
    // A destroyed shader raises before it is asked anything.
    Call<int32_t>(SHADER "FindKernel", DeadWrapper(shaderClass), Text("Fill"));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

TEST_F(ComputeBindingsTest, TransfersMoveTheArraysOwnBytesAtMostWhatTheBufferHolds)
{
    // 4 elements of 8 bytes: the buffer holds 32 bytes.
    ScriptObjectPtr buffer = NewBuffer(4, 8);
    ASSERT_NE(NativeOf(buffer), nullptr);
    EXPECT_EQ(Call<int32_t>(BUFFER "GetStride", buffer), 8);
    const ScriptClassPtr single = fake.CoreClass("Single");
    struct Case {
        uint32_t floats;
        const char* passed;
    };
    // 10 floats are 40 bytes, past the buffer's 32; 5 are 20, cut to two whole 8-byte elements.
    for (const Case& c : {Case{10, "32"}, Case{5, "16"}, Case{8, "32"}}) {
        ScriptArrayPtr values = Array(single, std::vector<float>(c.floats, 1.5f));
        Call<void>(BUFFER "SetData", buffer, values, int32_t(sizeof(float)));
        EXPECT_EQ(Raised(), "") << c.floats;
        EXPECT_EQ(LastByteCount(SlotSetData), c.passed) << c.floats;
        Call<void>(BUFFER "GetData", buffer, values, int32_t(sizeof(float)));
        EXPECT_EQ(LastByteCount(SlotGetData), c.passed) << c.floats;
    }

    // The script's element size must be the array's own, and the elements must be values.
    const size_t transfers = recording->CountOf(SlotSetData) + recording->CountOf(SlotGetData);
    ScriptArrayPtr four = Array(single, std::vector<float>(4, 0.0f));
    // The array's elements have 4 bytes; believing the 64 from the script would read far past its
    // end.
    Call<void>(BUFFER "SetData", buffer, four, int32_t(64));
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    // A negative size is caught by the same comparison and never takes part in a multiplication.
    Call<void>(BUFFER "GetData", buffer, four, int32_t(-4));
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    // The element size given below is correct here, so the refusal can only come from the elements
    // being references.
    ScriptArrayPtr objects = ScriptArray::New(fake.CoreClass("Object"), sizeof(void*), 4);
    Call<void>(BUFFER "GetData", buffer, objects, int32_t(sizeof(void*)));
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    Call<void>(BUFFER "SetData", buffer, ScriptArrayPtr{}, int32_t(4));
    EXPECT_EQ(RaisedKind(), "ArgumentNullException");
    EXPECT_EQ(recording->CountOf(SlotSetData) + recording->CountOf(SlotGetData), transfers);
}

TEST_F(ComputeBindingsTest, SizesPastADeviceBufferAreRefusedAndReleaseHappensOnce)
{
    // 65536 x 65536 is 2^32 bytes: one past what a device byte count holds, only seen in 64 bits.
    ScriptObjectPtr huge = fake.NewObject(bufferClass);
    // In 32 bits the product would wrap to 0 and look like a tiny buffer.
    Call<void>(BUFFER "Construct", huge, int32_t(65536), int32_t(65536), int32_t(0));
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    // The refused construction leaves no native buffer behind in the object.
    EXPECT_EQ(HandleStyle::RecordWord(huge), nullptr);
    // A negative count raises a different kind of exception from a total that is too large.
    Call<void>(BUFFER "Construct", huge, int32_t(-1), int32_t(4), int32_t(0));
    EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException");
    EXPECT_EQ(HandleStyle::RecordWord(huge), nullptr);

    ScriptObjectPtr buffer = NewBuffer(16, 4);
    // Releases are compared with this starting count, so earlier calls in the recording don't
    // matter.
    const size_t destroyed = recording->CountOf(SlotDestroyBuffer);
    Call<void>(BUFFER "Release", buffer);
    EXPECT_EQ(recording->CountOf(SlotDestroyBuffer), destroyed + 1);
    Call<void>(BUFFER "Release", buffer);
    EXPECT_EQ(recording->CountOf(SlotDestroyBuffer), destroyed + 1);
    // Once released, the object has no native buffer, and even a plain query raises.
    Call<int32_t>(BUFFER "GetStride", buffer);
    EXPECT_EQ(Raised(), std::string("NullReferenceException: ") + HandleStyle::MissingRecordMessage);
}

TEST_F(ComputeBindingsTest, TheCountIsCopiedOnlyFromAKindWithACounter)
{
    // The last argument is the kind: 1 has no counter here and 2 has one.
    ScriptObjectPtr plain = NewBuffer(4, 4, 1);
    ScriptObjectPtr appended = NewBuffer(4, 4, 2);
    ScriptObjectPtr target = NewBuffer(4, 4);
    // Copying from a buffer without a counter is ignored: nothing is raised and nothing reaches
    // the device.
    Call<void>(BUFFER "CopyCount", plain, target, int32_t(0));
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(recording->CountOf(SlotCopyCounter), 0u);
    Call<void>(BUFFER "CopyCount", appended, target, int32_t(4));
    EXPECT_EQ(recording->CountOf(SlotCopyCounter), 1u);
    Call<void>(BUFFER "Release", target);
    // The target is checked as well as the source, and the call raises before the device is asked
    // to copy.
    Call<void>(BUFFER "CopyCount", appended, target, int32_t(4));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    EXPECT_EQ(recording->CountOf(SlotCopyCounter), 1u);
}

TEST_F(ComputeBindingsTest, MaterialsBlocksAndTheGlobalsStoreALiveBuffersHandle)
{
    ScriptObjectPtr buffer = NewBuffer(4, 4);
    const uint32_t handle = NativeOf(buffer)->GetHandle();
    // StoredBuffer returns 0 for "nothing stored", so the comparisons below mean something only if
    // the handle is not 0.
    ASSERT_NE(handle, 0u);
    const ShaderPropertyId id = ShaderPropertyNameToID("_Points");

    Call<void>("Engine.Core.Shader::SetGlobalBuffer", id, buffer);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(StoredBuffer(globals->sheet, id), handle);

    PropertySheet* block = PropertySheet::Construct(Label20);
    ScriptClassPtr blockClass = EngineClass("MaterialPropertyBlock", root);
    fake.AddField(blockClass, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
    ScriptObjectPtr blockWrapper = fake.NewObject(blockClass);
    // The test connects the block to its script object by hand, so it also has to disconnect and
    // release it at the end.
    HandleStyle::SetRecordWord(blockWrapper, block);
    Call<void>("Engine.Core.MaterialPropertyBlock::SetBuffer", blockWrapper, id, buffer);
    EXPECT_EQ(StoredBuffer(*block, id), handle);

    EngineClass("Material", engineObject);
    // Needed again because the Material class was registered after SetUp had built the index.
    core->RebuildNativeClassIndex();
    Material* material = Material::CreateWithShader(nullptr);
    ASSERT_NE(material, nullptr);
    Call<void>("Engine.Core.Material::SetBuffer", WrapperOf(material), id, buffer);
    EXPECT_EQ(Raised(), "");
    // For the material only the presence of the property is checked, not the handle stored under
    // it.
    EXPECT_TRUE(material->HasProperty(id));

    // A released buffer is refused by all three, nothing stored.
    Call<void>(BUFFER "Release", buffer);
    // A fresh id, so that values stored by the successful calls above can't hide a wrongly
    // accepted one.
    const ShaderPropertyId other = ShaderPropertyNameToID("_Other");
    Call<void>("Engine.Core.Shader::SetGlobalBuffer", other, buffer);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    Call<void>("Engine.Core.MaterialPropertyBlock::SetBuffer", blockWrapper, other, buffer);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // The material gets a null reference, where the other two get the released buffer; both have
    // to raise the same kind.
    Call<void>("Engine.Core.Material::SetBuffer", WrapperOf(material), other, ScriptObjectPtr{});
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    EXPECT_EQ(StoredBuffer(globals->sheet, other), 0u);
    EXPECT_EQ(StoredBuffer(*block, other), 0u);
    EXPECT_FALSE(material->HasProperty(other));
    // Cleared before the block is released, so that the script object never points to freed
    // memory.
    HandleStyle::SetRecordWord(blockWrapper, nullptr);
    block->Release();
    NativeObject::Destroy(material);
}

}  // namespace
