#include "scripting/builtin_resources_script.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/script_runtime/script_native_call.h"
#include "runtime/builtin_resources.h"
#include "serialize/object_store.h"
#include "tests/scripting/script_object_fixture.h"

namespace {

// Native classes under the ids of the built-in rows: a texture base (27) with the 2D texture
// (28) below it, a material (21) and a font (128).
template <int32_t Id>
class BuiltinClass : public NativeObject {
public:
    static inline TypeRecord typeRecord{};
    static void RegisterClass(const TypeRecord* base, const char* name)
    {
        RegisterRecord(typeRecord, base, name, Id, &ConstructObject<BuiltinClass>);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    BuiltinClass(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}
};
using Texture = BuiltinClass<27>;
using Texture2D = BuiltinClass<28>;
using Material = BuiltinClass<21>;
using Font = BuiltinClass<128>;

constexpr const char* FontName = "DefaultFont";  // the font, its material and its texture

// The script world with an object store, the built-in table prepared, and the three objects
// of the shared font name in memory under the ids the store gave their rows. The engine image
// has wrapper classes for the 2D texture, the material and the font.
class BuiltinResourcesScriptTest : public ScriptObjectTest {
protected:
    void RegisterMoreClasses() override
    {
        ScriptObjectTest::RegisterMoreClasses();
        Texture::RegisterClass(&NativeObject::typeRecord, "Texture");
        Texture2D::RegisterClass(&Texture::typeRecord, "Texture2D");
        Material::RegisterClass(&NativeObject::typeRecord, "Material");
        Font::RegisterClass(&NativeObject::typeRecord, "Font");
    }
    void SetUp() override
    {
        ScriptObjectTest::SetUp();
        if (HasFatalFailure())
            return;
        textureClass = EngineClass("Texture", engineObject);
        texture2DClass = EngineClass("Texture2D", textureClass);
        materialClass = EngineClass("Material", engineObject);
        fontClass = EngineClass("Font", engineObject);
        core->RebuildNativeClassIndex();
        store = ObjectStore::Create();
        BuiltinResources::CreateInstance();
        builtins = GetBuiltinResourceManager();
        ASSERT_NE(builtins, nullptr);
        InitializeBuiltinResources();
        font = Place<Font>(10102);
        material = Place<Material>(10100);
        fontTexture = Place<Texture2D>(10103);
        reports.Clear();
    }
    void TearDown() override
    {
        BuiltinResources::DestroyInstance();
        ScriptObjectTest::TearDown();
        ObjectStore::Destroy();
    }
    // The row's object, in memory under the row's id, as a load would leave it.
    template <typename T>
    T* Place(int64_t localFileId)
    {
        const int32_t id = store->InstanceIdOf(BuiltinResources::FilePath, localFileId);
        return static_cast<T*>(ProduceObject(&T::typeRecord, id, LabelCoreRecords, CreateMode::Normal));
    }

    ObjectStore* store = nullptr;
    BuiltinResources* builtins = nullptr;
    ScriptClassPtr textureClass = nullptr;
    ScriptClassPtr texture2DClass = nullptr;
    ScriptClassPtr materialClass = nullptr;
    ScriptClassPtr fontClass = nullptr;
    NativeObject* font = nullptr;
    NativeObject* material = nullptr;
    NativeObject* fontTexture = nullptr;
};

}  // namespace

TEST_F(BuiltinResourcesScriptTest, OneNameGivesTheWrapperOfEachClassesObject)
{
    const ScriptClassPtr ownTexture = UserClass("OwnTexture", texture2DClass);
    struct Case {
        ScriptClassPtr klass;
        NativeObject* expected;  // null: no wrapper
        bool reported;
    };
    const Case cases[] = {
        {fontClass, font, false},
        {materialClass, material, false},
        {texture2DClass, fontTexture, false},
        // Asked as the base class: the table matches classes exactly.
        {textureClass, nullptr, true},
        // Found, but its wrapper is an engine 2D texture, not of the script's own class.
        {ownTexture, nullptr, false},
        // No native class at all: the table finds nothing and says so.
        {fake.CoreClass("String"), nullptr, true},
        {widgetClass, nullptr, true},
    };
    for (const Case& test : cases) {
        reports.Clear();
        const char* name = ScriptClass::Name(test.klass);
        const ScriptObjectPtr found = GetBuiltinResourceForScript(ScriptClass::TypeObject(test.klass), FontName);
        if (test.expected != nullptr) {
            ASSERT_NE(found, nullptr) << name;
            EXPECT_EQ(found, test.expected->GetScriptWrapper()) << name;
            EXPECT_EQ(ScriptWrapper::NativeObjectOf(found), test.expected) << name;
        } else {
            EXPECT_EQ(found, nullptr) << name;
        }
        EXPECT_EQ(reports.CountContaining({FontName, "cannot be loaded"}), test.reported ? 1u : 0u) << name;
    }
}

TEST_F(BuiltinResourcesScriptTest, AnEmptyNameRaisesTheInvalidArgumentException)
{
    for (bool withManager : {true, false}) {
        if (!withManager)
            BuiltinResources::DestroyInstance();
        ScriptNativeCallScope scope;  // as the binding's boundary holds it
        try {
            GetBuiltinResourceForScript(ScriptClass::TypeObject(fontClass), "");
            ADD_FAILURE() << "no exception raised";
        } catch (const ScriptRaise& raise) {
            EXPECT_EQ(raise.Kind(), ScriptRaiseKind::InvalidArgument);
            EXPECT_STREQ(raise.Message(), BuiltinResourcesScript::EmptyNameMessage);
        }
    }
    EXPECT_EQ(GetBuiltinResourceForScript(ScriptClass::TypeObject(fontClass), FontName), nullptr);
    EXPECT_EQ(reports.Count(), 0u);
}
