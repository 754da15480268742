// The card (billboard) asset's and renderer's script calls on the fake runtime: a size set to
// its current value tells no user, a list read reuses a long-enough array and replaces a short
// one, a list written copies its first size elements and refuses a size past its array, the
// material stored once, the null block or camera of the property call, and a renderer's asset
// set and read through its wrapper.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/bindings/graphics_script_classes.h"
#include "graphics/materials/material.h"
#include "math/vector2.h"
#include "math/vector4.h"
#include "render/renderers/billboard_asset.h"
#include "render/renderers/billboard_renderer.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_list.h"
#include "tests/render/bindings/render_bindings_fixture.h"

namespace {

// Adjacent string literals are joined at compile time, so the prefix works only directly before a
// literal: ASSET "SetWidth" becomes one full entry name.
#define ASSET "Engine.Core.BillboardAsset::"

// Stands in for a renderer that uses the asset and counts the change notices it gets. The notice
// of destruction can be ignored because the test unlinks its node before TearDown destroys the
// asset.
struct CountingUser : BillboardAssetUser {
    void OnAssetDestroyed() override {}
    void OnAssetChanged() override { ++changes; }
    int32_t changes = 0;
};

// Adds to the base fixture the script classes and the fake generic list that the asset's calls
// need, then builds one asset through its script constructor. Tests call through self, the
// wrapper, and check the result on asset, the native object behind it.
class CardAssetBindingsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be asked for here before its members are used.
        if (HasFatalFailure())
            return;
        assetClass = EngineClass("BillboardAsset", engineObject);
        rendererClass = EngineClass("BillboardRenderer", component);
        EngineClass("Material", engineObject);
        blockClass = EngineClass("MaterialPropertyBlock", root);
        fake.AddField(blockClass, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        // The value size given here, and for the four-component vector below, must equal the
        // native struct's size, because List copies elements as raw bytes with sizeof(T) as their
        // stride.
        vector2Class = EngineClass(GraphicsScriptClassCache::Vector2ClassName, nullptr,
                                   {.isValueType = true, .valueSize = sizeof(Vector2f)});
        vector4Class = EngineClass(GraphicsScriptClassCache::VectorClassName, nullptr,
                                   {.isValueType = true, .valueSize = sizeof(Vector4f)});
        // The word is saved before it is replaced, so that TearDown can put the old class back.
        formerUInt16 = core->CommonClasses().ClassWordRef(8);
        core->CommonClasses().ClassWordRef(8) = fake.CoreClass("UInt16");
        listClass = fake.AddClass(fake.CoreImage(), "System.Collections.Generic", "List`1", root);
        const ScriptTypePtr intType = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
        // The core library's list as the runtime lays it out: a constant first, then the items.
        fake.AddField(listClass, "DefaultCapacity", intType, 0x10 | 0x40 | 1);
        itemsField = fake.AddField(listClass, "_items", ScriptFakeRuntime::TypeOf(fake.CoreClass("Array")), 1);
        // The count and version fields take their names from ScriptList's own constants, so the
        // fake list and the code that reads it cannot drift apart in naming.
        sizeField = fake.AddField(listClass, ScriptList::CountFieldName, intType, 1);
        versionField = fake.AddField(listClass, ScriptList::VersionFieldName, intType, 1);
        // This has to follow the class additions above, so that the index it builds covers them.
        core->RebuildNativeClassIndex();
        // Classes cached earlier need not belong to this test's runtime, so the cache is emptied
        // and has to look them up anew. TearDown empties it again for the same reason.
        GraphicsScriptClassCache::Free();

        self = fake.NewObject(assetClass);
        // The constructor call creates the native asset and ties it to self; the next line only
        // reads that tie back.
        Call<void>(ASSET "Construct", self);
        asset = Binding::ObjectOrNull<BillboardAsset>(self);
        ASSERT_NE(asset, nullptr);
        reports.Clear();
    }
    void TearDown() override
    {
        GraphicsScriptClassCache::Free();
        // The core is null if the base SetUp stopped early, and then there is no word to restore.
        if (core != nullptr)
            core->CommonClasses().ClassWordRef(8) = formerUInt16;
        // Materials and the asset are destroyed before the base teardown, while the fixture's
        // runtime is still up. The asset is null if SetUp stopped before making it.
        for (NativeObject* object : made)
            NativeObject::Destroy(object);
        if (asset != nullptr)
            NativeObject::Destroy(asset);
        RenderBindingsTest::TearDown();
    }

    // A list whose items array has the given length and whose size word is size.
    template <class T>
    ScriptObjectPtr List(ScriptClassPtr element, const std::vector<T>& items, int32_t size)
    {
        ScriptObjectPtr list = fake.NewObject(listClass);
        // The array's length comes from the items alone and is not checked against size, so a test
        // can build a list that contradicts itself, such as two items with a size of 4.
        ScriptArrayPtr array = ScriptArray::New(element, sizeof(T), items.size());
        // An empty vector has no first element to copy and its array has none to take the address
        // of.
        if (!items.empty())
            std::memcpy(ScriptArray::ElementAddress(array, 0, sizeof(T)), items.data(), items.size() * sizeof(T));
        char* address = reinterpret_cast<char*>(list) + GetScriptRuntimeApi().FieldOffset(itemsField);
        // The array is a reference to a script object, so it is stored through the runtime's own
        // call, while the plain integer size can be copied straight into place.
        GetScriptRuntimeApi().SetFieldRef(list, address, static_cast<ScriptObjectPtr>(array));
        SetWord(list, sizeField, size);
        return list;
    }
    // The offset counts from the start of the object itself, so it is added to the object's
    // address as it stands. Word below reads by the same rule.
    static void SetWord(ScriptObjectPtr object, ScriptFieldPtr field, int32_t value)
    {
        std::memcpy(reinterpret_cast<char*>(object) + GetScriptRuntimeApi().FieldOffset(field), &value, sizeof(value));
    }
    static int32_t Word(ScriptObjectPtr object, ScriptFieldPtr field)
    {
        int32_t value = 0;
        std::memcpy(&value, reinterpret_cast<char*>(object) + GetScriptRuntimeApi().FieldOffset(field), sizeof(value));
        return value;
    }
    // Returns the array the list holds at this moment. Tests compare it before and after a call to
    // tell whether the array was reused or replaced.
    static ScriptArrayPtr Items(ScriptObjectPtr list)
    {
        ScriptList::Contents contents;
        EXPECT_TRUE(ScriptList::Read(list, contents));
        return contents.items;
    }

    ScriptClassPtr assetClass = nullptr;
    ScriptClassPtr rendererClass = nullptr;
    ScriptClassPtr blockClass = nullptr;
    ScriptClassPtr vector2Class = nullptr;
    ScriptClassPtr vector4Class = nullptr;
    ScriptClassPtr formerUInt16 = nullptr;
    ScriptClassPtr listClass = nullptr;
    ScriptFieldPtr itemsField = nullptr;
    ScriptFieldPtr sizeField = nullptr;
    ScriptFieldPtr versionField = nullptr;
    ScriptObjectPtr self = nullptr;
    BillboardAsset* asset = nullptr;
    // Native objects a test makes by hand; putting one here hands it to TearDown for destruction.
    std::vector<NativeObject*> made;
};

TEST_F(CardAssetBindingsTest, ASizeSetToItsCurrentValueTellsNoUser)
{
    CountingUser user;
    BillboardAssetUserNode node;
    node.user = &user;
    asset->AddUser(node);
    struct Case {
        const char* setter;
        const char* getter;
    };
    for (const Case& c : {Case{ASSET "SetWidth", ASSET "GetWidth"}, Case{ASSET "SetHeight", ASSET "GetHeight"},
                          Case{ASSET "SetBottom", ASSET "GetBottom"}}) {
        SCOPED_TRACE(c.setter);
        // The first set of 2.5 must give one notice, and the same value again must leave the count
        // at 1. Resetting it for each property keeps the three cases apart.
        user.changes = 0;
        Call<void>(c.setter, self, 2.5f);
        EXPECT_EQ(user.changes, 1);
        EXPECT_EQ(Call<float>(c.getter, self), 2.5f);
        Call<void>(c.setter, self, 2.5f);
        EXPECT_EQ(user.changes, 1);
    }
    // The user and its node live on this stack while the asset lives until TearDown, so the node
    // must leave the asset's list before the test returns.
    ListNode::Unlink(node);
    EXPECT_EQ(Raised(), "");
}

TEST_F(CardAssetBindingsTest, ListsAreReadIntoALongEnoughArrayAndWrittenFromTheirSize)
{
    const std::vector<Vector2f> vertices = {{0, 0}, {1, 0}, {1, 1}};
    Call<void>(ASSET "SetVertices", self, List(vector2Class, vertices, 3));
    EXPECT_EQ(Call<int32_t>(ASSET "GetVertexCount", self), 3);

    // An array of five is reused: the three vertices at its start, the size 3, the version moved.
    ScriptObjectPtr roomy = List(vector2Class, std::vector<Vector2f>(5, Vector2f(9, 9)), 0);
    ScriptArrayPtr roomyItems = Items(roomy);
    // The version's starting value does not matter, only that it grows by one, which is how a
    // script list marks that its contents changed.
    const int32_t version = Word(roomy, versionField);
    EXPECT_EQ(Call<int32_t>(ASSET "GetVerticesInto", self, roomy), 3);
    EXPECT_EQ(Items(roomy), roomyItems);
    EXPECT_EQ(Word(roomy, sizeField), 3);
    EXPECT_EQ(Word(roomy, versionField), version + 1);
    const auto* read = reinterpret_cast<const Vector2f*>(ScriptArray::ElementAddress(roomyItems, 0, sizeof(Vector2f)));
    EXPECT_EQ(read[2].y, 1.0f);
    // Elements past the new size are left alone: the fourth still holds the 9 it was made with.
    EXPECT_EQ(read[3].x, 9.0f);
    // An array of two is replaced by one of exactly three.
    ScriptObjectPtr tight = List(vector2Class, std::vector<Vector2f>(2), 2);
    // The old array is remembered because the result has to be a different one: two elements
    // cannot hold three vertices.
    ScriptArrayPtr tightItems = Items(tight);
    EXPECT_EQ(Call<int32_t>(ASSET "GetVerticesInto", self, tight), 3);
    EXPECT_NE(Items(tight), tightItems);
    EXPECT_EQ(ScriptArray::Length(Items(tight)), 3u);

    // A size past the array is refused before anything changes; the other lists alike.
    Call<void>(ASSET "SetVertices", self, List(vector2Class, std::vector<Vector2f>(2), 4));
    EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException");
    EXPECT_EQ(asset->GetVertexCount(), 3);
    // The array holds four indices but the size says three, so the trailing 7 must not arrive: the
    // count is 3 and the last index read back is 2.
    Call<void>(ASSET "SetIndices", self, List(fake.CoreClass("UInt16"), std::vector<uint16_t>{0, 1, 2, 7}, 3));
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(asset->GetIndexCount(), 3);
    ScriptArrayPtr indices = Call<ScriptArrayPtr>(ASSET "GetIndices", self);
    ASSERT_EQ(ScriptArray::Length(indices), 3u);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(ScriptArray::ElementAddress(indices, 0, 2))[2], 2);
    Call<void>(ASSET "SetImageTexCoords", self, List(vector4Class, std::vector<Vector4f>{Vector4f(0, 0, 1, 1)}, 1));
    EXPECT_EQ(Call<int32_t>(ASSET "GetImageCount", self), 1);
    ScriptArrayPtr rects = Call<ScriptArrayPtr>(ASSET "GetImageTexCoords", self);
    EXPECT_EQ(ScriptArray::Length(rects), 1u);
    // No list at all raises a different exception from a size that is too large, and the one image
    // stored before has to survive it.
    Call<void>(ASSET "SetImageTexCoords", self, ScriptObjectPtr{});
    EXPECT_EQ(RaisedKind(), "ArgumentNullException");
    EXPECT_EQ(asset->GetImageCount(), 1);
}

TEST_F(CardAssetBindingsTest, TheMaterialIsStoredOnceAndThePropertyCallNeedsABlockAndACamera)
{
    // A material without a shader is enough, since only its instance id is compared.
    Material* material = Material::CreateWithShader(nullptr);
    ASSERT_NE(material, nullptr);
    // It is handed over before the next check, so it is destroyed whatever the checks below find.
    made.push_back(material);
    const int32_t id = material->GetInstanceId();
    // The setter answers with the id of the material now stored: the same id when it is set a
    // second time, and 0 once null is set.
    EXPECT_EQ(Call<int32_t>(ASSET "SetMaterial", self, WrapperOf(material)), id);
    EXPECT_EQ(Call<int32_t>(ASSET "SetMaterial", self, WrapperOf(material)), id);
    EXPECT_EQ(asset->GetMaterial().instanceId, id);
    EXPECT_EQ(Call<int32_t>(ASSET "SetMaterial", self, ScriptObjectPtr{}), 0);

    ScriptObjectPtr block = fake.NewObject(blockClass);
    // The block has no property sheet yet and the camera is null too, so this call fails for want
    // of the block's record.
    Call<void>(ASSET "MakeMaterialProperties", self, block, ScriptObjectPtr{});
    EXPECT_EQ(Raised(), std::string("NullReferenceException: ") + HandleStyle::MissingRecordMessage);
    PropertySheet* sheet = PropertySheet::Construct(Label20);
    HandleStyle::SetRecordWord(block, sheet);
    // Now the block has its sheet and only the camera is missing, yet the message is the same:
    // both arguments are held to the same rule.
    Call<void>(ASSET "MakeMaterialProperties", self, block, ScriptObjectPtr{});
    EXPECT_EQ(Raised(), std::string("NullReferenceException: ") + HandleStyle::MissingRecordMessage);
    // The pointer is taken out of the block before the sheet is released, so the block never
    // refers to a sheet that is gone.
    HandleStyle::SetRecordWord(block, nullptr);
    sheet->Release();
}

TEST_F(CardAssetBindingsTest, ARenderersAssetIsSetAndReadByItsWrapper)
{
    Entity* entity = Produce<Entity>();
    entity->SetActive(true);
    Transform* transform = Produce<Transform>();
    transform->Reset();
    entity->AddComponentInternal(transform);
    auto* renderer = Produce<BillboardRenderer>();
    renderer->Reset();
    entity->AddComponentInternal(renderer);
    ScriptObjectPtr wrapper = WrapperOf(renderer);
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.BillboardRenderer::GetBillboard", wrapper), nullptr);
    // The setter answers with the asset's id. The cached pointer then shows that the renderer
    // found the native asset, and the getter must give back the very same wrapper, self.
    EXPECT_EQ(Call<int32_t>("Engine.Core.BillboardRenderer::SetBillboard", wrapper, self), asset->GetInstanceId());
    EXPECT_EQ(renderer->GetCachedAsset(), asset);
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.BillboardRenderer::GetBillboard", wrapper), self);
    // Setting null is allowed: it answers 0 and raises nothing.
    EXPECT_EQ(Call<int32_t>("Engine.Core.BillboardRenderer::SetBillboard", wrapper, ScriptObjectPtr{}), 0);
    EXPECT_EQ(Raised(), "");
}

}  // namespace
