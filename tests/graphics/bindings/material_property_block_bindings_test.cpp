// The material property block's script calls on the fake runtime: empty, filled and cleared
// again, values read only within their kind, absent defaults, the refused null texture, the
// receiver test of every entry (array and list entries included) and a released block kept
// alive for another holder of its sheet.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripting/bindings/binding_glue.h"
#include "tests/graphics/bindings/graphics_bindings_fixture.h"

namespace {

// Fixture for property blocks. A block's wrapper holds the address of a native property sheet in
// its record word: Create fills it, Release clears it and SheetOf reads it. Blocks made through
// NewBlock are released in TearDown, while a wrapper made without Create serves as a dead block.
class MaterialPropertyBlockBindingsTest : public GraphicsBindingsTest {
protected:
    void SetUp() override
    {
        GraphicsBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        blockClass = EngineClass("MaterialPropertyBlock", root);
        fake.AddField(blockClass, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
    }
    // Makes a live block and lists it, so that a test may end early without leaving its sheet
    // behind.
    ScriptObjectPtr NewBlock()
    {
        ScriptObjectPtr block = fake.NewObject(blockClass);
        Call<void>("Engine.Core.MaterialPropertyBlock::Create", block);
        blocks.push_back(block);
        return block;
    }
    void TearDown() override
    {
        // Goes through the script entry while the base fixture is still up, since Call needs the
        // fake runtime.
        for (ScriptObjectPtr block : blocks)
            Call<void>("Engine.Core.MaterialPropertyBlock::Release", block);
        GraphicsBindingsTest::TearDown();
    }
    // Returns the sheet without taking a reference, so the pointer is good only while the block or
    // another holder keeps one. It is null once the block is released.
    PropertySheet* SheetOf(ScriptObjectPtr block)
    {
        return static_cast<PropertySheet*>(HandleStyle::RecordWord(block));
    }

    ScriptClassPtr blockClass = nullptr;
    std::vector<ScriptObjectPtr> blocks;
};

TEST_F(MaterialPropertyBlockBindingsTest, ABlockIsEmptyFilledAndEmptyAgainAndReadsOnlyWithinAKind)
{
    ScriptObjectPtr block = NewBlock();
    const ShaderPropertyId id = ShaderPropertyNameToID("_Tint");
    EXPECT_TRUE(Call<bool>("Engine.Core.MaterialPropertyBlock::IsEmpty", block));
    Call<void>("Engine.Core.MaterialPropertyBlock::SetFloat", block, id, 2.5f);
    EXPECT_FALSE(Call<bool>("Engine.Core.MaterialPropertyBlock::IsEmpty", block));
    EXPECT_EQ(Call<float>("Engine.Core.MaterialPropertyBlock::GetFloat", block, id), 2.5f);
    Call<void>("Engine.Core.MaterialPropertyBlock::Clear", block);
    EXPECT_TRUE(Call<bool>("Engine.Core.MaterialPropertyBlock::IsEmpty", block));

    const Vector4f vector(1, 2, 3, 4);
    // Stored under the id that held a float before the clear, so the reads below differ only in
    // the kind they ask for.
    Call<void>("Engine.Core.MaterialPropertyBlock::SetVector", block, id, &vector);
    // The id holds a vector now. A float read finds nothing of its own kind and gives 0, not the
    // vector's first component 1.
    EXPECT_EQ(Call<float>("Engine.Core.MaterialPropertyBlock::GetFloat", block, id), 0.0f);
    Vector4f read;
    Call<void>("Engine.Core.MaterialPropertyBlock::GetVector", block, id, &read);
    EXPECT_EQ(read.z, 3.0f);
    // Filled with nines so that the zeros must come from the call: an entry that left the output
    // alone would give a sum of 36.
    Vector4f absent(9, 9, 9, 9);
    Call<void>("Engine.Core.MaterialPropertyBlock::GetVector", block, ShaderPropertyNameToID("_None"), &absent);
    EXPECT_EQ(absent.x + absent.y + absent.z + absent.w, 0.0f);
    Matrix4x4f matrix;
    // Spoiled in the same way; the id has a vector but no matrix, so the identity is expected.
    matrix.data[0] = 7.0f;
    Call<void>("Engine.Core.MaterialPropertyBlock::GetMatrix", block, id, &matrix);
    EXPECT_TRUE(matrix.IsIdentity(0.0f));
    EXPECT_EQ(Raised(), "");
}

TEST_F(MaterialPropertyBlockBindingsTest, ANullTextureAndADeadBlockRaiseForEveryEntry)
{
    ScriptObjectPtr block = NewBlock();
    Call<void>("Engine.Core.MaterialPropertyBlock::SetTexture", block, int32_t(3), ScriptObjectPtr{});
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    // Before the receiver: a dead block with a null texture still names the texture.
    ScriptObjectPtr dead = fake.NewObject(blockClass);
    Call<void>("Engine.Core.MaterialPropertyBlock::SetTexture", dead, int32_t(3), ScriptObjectPtr{});
    EXPECT_EQ(RaisedKind(), "ArgumentException");

    // The whole text is compared, not just the kind, so each entry has to use the shared message
    // for a missing record.
    const std::string message = std::string("NullReferenceException: ") + HandleStyle::MissingRecordMessage;
    Call<bool>("Engine.Core.MaterialPropertyBlock::IsEmpty", dead);
    EXPECT_EQ(Raised(), message);
    // The entries from here on cover an array setter, a list getter, an array getter and a texture
    // getter, each of which has to test the receiver itself.
    Call<void>("Engine.Core.MaterialPropertyBlock::SetFloatArray", dead, int32_t(3), Array<float>(floatClass, {1}));
    EXPECT_EQ(Raised(), message);
    Call<void>("Engine.Core.MaterialPropertyBlock::GetVectorList", dead, int32_t(3),
               List<Vector4f>(vectorClass, {}, 0));
    EXPECT_EQ(Raised(), message);
    Call<ScriptArrayPtr>("Engine.Core.MaterialPropertyBlock::GetMatrixArray", dead, int32_t(3));
    EXPECT_EQ(Raised(), message);
    Call<ScriptObjectPtr>("Engine.Core.MaterialPropertyBlock::GetTexture", dead, int32_t(3));
    EXPECT_EQ(Raised(), message);
    // Releasing twice, or a dead block, does nothing.
    Call<void>("Engine.Core.MaterialPropertyBlock::Release", dead);
    EXPECT_EQ(Raised(), "");
}

TEST_F(MaterialPropertyBlockBindingsTest, ArraysGoInAndOutAndAListSizePastItsItemsRaises)
{
    ScriptObjectPtr block = NewBlock();
    const ShaderPropertyId id = ShaderPropertyNameToID("_Bones");
    std::vector<Matrix4x4f> matrices(3);
    for (size_t index = 0; index < matrices.size(); ++index) {
        matrices[index].SetIdentity();
        // Marks each matrix with its index in one element, so the 2 read from the third shows that
        // stride and order survived the trip.
        matrices[index].data[12] = float(index);
    }
    Call<void>("Engine.Core.MaterialPropertyBlock::SetMatrixArray", block, id, Array(matrixClass, matrices));
    ScriptArrayPtr read = Call<ScriptArrayPtr>("Engine.Core.MaterialPropertyBlock::GetMatrixArray", block, id);
    // Fatal on purpose, as the next line reads the third element.
    ASSERT_EQ(ScriptArray::Length(read), 3u);
    EXPECT_EQ(Elements<Matrix4x4f>(read, 3)[2].data[12], 2.0f);

    // Taken before the refused call, to show below that it added no entry.
    const uint32_t entries = SheetOf(block)->EntryCount();
    ScriptObjectPtr shortList = fake.NewObject(listClass);
    // The backing array has room for one float while the size field is set to 2, so trusting the
    // size would read past the array.
    SetItems(shortList, ScriptArray::New(floatClass, 4, 1));
    SetWord(shortList, sizeField, 2);
    Call<void>("Engine.Core.MaterialPropertyBlock::SetFloatList", block, ShaderPropertyNameToID("_Short"), shortList);
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    EXPECT_EQ(SheetOf(block)->EntryCount(), entries);
}

TEST_F(MaterialPropertyBlockBindingsTest, AReleasedBlockStaysAliveForAnotherHolderOfItsSheet)
{
    // Made without NewBlock, because the test releases the block itself and checks the count of
    // references along the way.
    ScriptObjectPtr block = fake.NewObject(blockClass);
    Call<void>("Engine.Core.MaterialPropertyBlock::Create", block);
    PropertySheet* sheet = SheetOf(block);
    ASSERT_NE(sheet, nullptr);
    // The sheet now has two holders, so the block's release brings the count down to 1 and does
    // not free it.
    sheet->AddRef();  // what a renderer does when it takes the block
    Call<void>("Engine.Core.MaterialPropertyBlock::SetFloat", block, int32_t(1), 4.0f);
    Call<void>("Engine.Core.MaterialPropertyBlock::Release", block);
    // The wrapper forgets the sheet even though the sheet lives on.
    EXPECT_EQ(SheetOf(block), nullptr);
    ASSERT_EQ(sheet->GetRefCount(), 1);
    // The value set through the block is still there for the remaining holder.
    EXPECT_EQ(sheet->GetFloatAt(sheet->Find(PropertyKind::Float, 1)), 4.0f);
    // Gives up the last reference; the sheet must not be touched after this.
    sheet->Release();
    // A released block behaves like one that never had a sheet.
    Call<bool>("Engine.Core.MaterialPropertyBlock::IsEmpty", block);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

}  // namespace
