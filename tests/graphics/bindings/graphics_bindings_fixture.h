/*
 * Prepares the global graphics state that script-call tests need and puts the former state back
 * afterwards. SetUp works in a fixed order: the base runtime, the device, the shader tables, the
 * managed classes, the class index, and last the registration of the bindings. Global tables are
 * started only when absent, with a flag for each, so TearDown stops just those. The helpers build
 * managed arrays and lists and read them back through class and field handles that SetUp stores,
 * so the list helpers work only after it has run.
 */
#pragma once
// The fixture of the graphics classes' script calls on the fake runtime: the core binding
// fixture with a recording device on the test's thread, the global shader state, the shader
// name tables, the value structs, the runtime's integer and float classes and the core
// library's list as the runtime lays them out, the render buffer struct in the engine's layout,
// and the graphics classes and tables registered. What the fixture starts it also stops.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "graphics/bindings/graphics_bindings.h"
#include "graphics/bindings/graphics_script_classes.h"
#include "graphics/bindings/script_graphics_targets.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "graphics/null_graphics_device.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/texture/screen_manager.h"
#include "graphics/texture/texture_classes.h"
#include "math/color.h"
#include "math/matrix4x4.h"
#include "math/rect.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "math/vector4.h"
#include "scripting/script_list.h"
#include "tests/scripting/bindings/binding_fixture.h"

class GraphicsBindingsTest : public BindingTest {
protected:
    // Appends to the list it is handed, so libraries already in it stay.
    void AddLibraries(std::vector<EngineTestLibrary>& libraries) override
    {
        EngineTestLibrary graphics;
        graphics.registerClasses = &RegisterGraphicsClasses;
        graphics.registerTransfers = &RegisterGraphicsClassTransfers;
        libraries.push_back(graphics);
    }
    void SetUp() override
    {
        BindingTest::SetUp();
        // Stops here if the base fixture failed, since everything below uses the runtime it
        // starts.
        if (HasFatalFailure())
            return;
        device = CreateRecordingGraphicsDevice();
        // Has to be read before the next line replaces it; TearDown gives this device back to the
        // thread.
        formerDevice = GetThreadGraphicsDevice();
        SetThreadGraphicsDevice(device);
        // The flag is taken before the start, because afterwards the table would exist either way.
        // The same pattern follows for the shader system and the global properties.
        startedPropertyIds = !ShaderPropertyIdsStarted();
        if (startedPropertyIds)
            InitShaderPropertyIds();
        startedShaderSystem = !ShaderNameTable::Exists();
        if (startedShaderSystem)
            InitShaderSystem();
        createdGlobals = GlobalShaderProperties::Get() == nullptr;
        if (createdGlobals)
            GlobalShaderProperties::Create();
        globals = GlobalShaderProperties::Get();
        // Copied before the clearing below: the test starts with an empty sheet and no keywords,
        // and the former contents return in TearDown.
        savedGlobals.CopyFrom(*globals);
        globals->sheet.Clear();
        globals->keywords.Clear();

        floatClass = fake.CoreClass("Single");
        // The slot is replaced through a reference, so its former class is kept first. TearDown
        // must use the same slot numbers, 22 here and 9 for the integer class.
        formerFloatClass = core->CommonClasses().ClassWordRef(22);
        core->CommonClasses().ClassWordRef(22) = floatClass;
        // Each value class gets the size of its native struct, so that values can be copied
        // between the two sides as raw bytes.
        vectorClass = ValueClass(GraphicsScriptClassCache::VectorClassName, sizeof(Vector4f));
        colorClass = ValueClass(GraphicsScriptClassCache::ColorClassName, sizeof(ColorRGBAf));
        matrixClass = ValueClass(GraphicsScriptClassCache::MatrixClassName, sizeof(Matrix4x4f));
        vector2Class = ValueClass(GraphicsScriptClassCache::Vector2ClassName, sizeof(Vector2f));
        vector3Class = ValueClass(GraphicsScriptClassCache::Vector3ClassName, sizeof(Vector3f));
        color32Class = ValueClass(GraphicsScriptClassCache::Color32ClassName, sizeof(ColorRGBA32));
        boneWeightClass = ValueClass(GraphicsScriptClassCache::BoneWeightClassName, sizeof(BoneWeights4));
        resolutionClass = ValueClass(GraphicsScriptClassCache::ResolutionClassName, resolutionSize);
        rectClass = ValueClass(GraphicsScriptClassCache::RectClassName, sizeof(Rectf));
        intClass = fake.CoreClass("Int32");
        formerIntClass = core->CommonClasses().ClassWordRef(9);
        core->CommonClasses().ClassWordRef(9) = intClass;
        EngineClass("Texture", engineObject);
        renderBufferClass = ValueClass("RenderBuffer", sizeof(ScriptGraphics::RenderBufferValue));
        // A virtual call made from SetUp, not from a constructor, so a derived fixture's override
        // is the one that runs. It comes before the bindings are registered.
        DeclareRenderBufferFields();
        // The core library's list as the runtime lays it out: a constant first, then the items.
        listClass = fake.AddClass(fake.CoreImage(), "System.Collections.Generic", "List`1", root);
        const ScriptTypePtr intType = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
        fake.AddField(listClass, "DefaultCapacity", intType, 0x10 | 0x40 | 1);
        // The handles of these three fields are kept because the list helpers compute addresses
        // from them.
        itemsField = fake.AddField(listClass, "_items", ScriptFakeRuntime::TypeOf(fake.CoreClass("Array")), 1);
        sizeField = fake.AddField(listClass, ScriptList::CountFieldName, intType, 1);
        versionField = fake.AddField(listClass, ScriptList::VersionFieldName, intType, 1);
        // Follows the last class declaration, so that the index covers all of them. The class
        // cache is then emptied before registration, so it cannot hold classes of an earlier
        // test's runtime.
        core->RebuildNativeClassIndex();
        GraphicsScriptClassCache::Free();
        GraphicsBindings::RegisterAll();
        reports.Clear();
    }
    // Undoes SetUp largely in reverse. It also runs when SetUp stopped early, hence the null
    // checks and the flags that start out false.
    void TearDown() override
    {
        GraphicsScriptClassCache::Free();
        // The contents go back before the object may be destroyed below; globals that existed
        // earlier thus keep what they held.
        if (globals != nullptr)
            globals->CopyFrom(savedGlobals);
        if (createdGlobals)
            GlobalShaderProperties::Destroy();
        if (startedShaderSystem)
            CleanupShaderSystem();
        if (startedPropertyIds)
            CleanupShaderPropertyIds();
        // The common classes are reached through core, so this must come before the base TearDown,
        // and core is null if the base fixture never got that far.
        if (core != nullptr) {
            core->CommonClasses().ClassWordRef(22) = formerFloatClass;
            core->CommonClasses().ClassWordRef(9) = formerIntClass;
        }
        BindingTest::TearDown();
        // The recording device stays in place while the base fixture shuts down, and is destroyed
        // only once the thread no longer uses it.
        SetThreadGraphicsDevice(formerDevice);
        DestroyGraphicsDevice(device);
    }

    // The engine's layout; a fixture that shows a refused struct declares another.
    virtual void DeclareRenderBufferFields()
    {
        // The offsets are taken from the native struct, so the managed fields follow it if its
        // members move.
        const ScriptTypePtr intType = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
        fake.AddFieldAt(renderBufferClass, "renderTextureId", intType,
                        offsetof(ScriptGraphics::RenderBufferValue, renderTextureId));
        fake.AddFieldAt(renderBufferClass, "surfaceKind", intType,
                        offsetof(ScriptGraphics::RenderBufferValue, surfaceKind));
    }

    ScriptClassPtr ValueClass(const char* name, uint32_t size)
    {
        return EngineClass(name, nullptr, ScriptFakeClassDeclaration{.isValueType = true, .valueSize = size});
    }

    // ---- Managed arrays and lists ----
    template <class T>
    ScriptArrayPtr Array(ScriptClassPtr element, const std::vector<T>& values)
    {
        // Elements are copied as raw bytes, so T must be trivially copyable and as wide as the
        // managed element. An empty vector skips the copy and never asks for the address of an
        // element that does not exist.
        ScriptArrayPtr array = ScriptArray::New(element, sizeof(T), values.size());
        if (!values.empty())
            std::memcpy(ScriptArray::ElementAddress(array, 0, sizeof(T)), values.data(), values.size() * sizeof(T));
        return array;
    }
    // T appears only in the result, so callers must name it. The count is not checked against the
    // array and must not exceed its length.
    template <class T>
    static std::vector<T> Elements(ScriptArrayPtr array, uint32_t count)
    {
        std::vector<T> values(count);
        if (count != 0)
            std::memcpy(values.data(), ScriptArray::ElementAddress(array, 0, sizeof(T)), count * sizeof(T));
        return values;
    }
    // A list whose items array holds the values and whose count word is count.
    template <class T>
    ScriptObjectPtr List(ScriptClassPtr element, const std::vector<T>& values, int32_t count, int32_t version = 0)
    {
        ScriptObjectPtr list = fake.NewObject(listClass);
        // Items stay null only for no values together with a negative count: with no values, a
        // count of -1 gives null and a count of 0 an empty array. The count is separate from the
        // values, so four values with a count of 2 make a list with spare room.
        SetItems(list, values.empty() && count < 0 ? nullptr : Array(element, values));
        SetWord(list, sizeField, count);
        SetWord(list, versionField, version);
        return list;
    }
    // The count word says 5 although the items field is never set, so the two disagree on purpose.
    ScriptObjectPtr EmptyListWithoutItems()
    {
        ScriptObjectPtr list = fake.NewObject(listClass);
        SetWord(list, sizeField, 5);
        return list;
    }
    // A reference is stored through the runtime, so that it knows of the store; the plain integers
    // in SetWord are copied directly.
    void SetItems(ScriptObjectPtr list, ScriptArrayPtr items)
    {
        char* address = reinterpret_cast<char*>(list) + GetScriptRuntimeApi().FieldOffset(itemsField);
        GetScriptRuntimeApi().SetFieldRef(list, address, static_cast<ScriptObjectPtr>(items));
    }
    // Goes through ScriptList::Read instead of the field handle. A failed read is recorded but
    // does not stop the test, and the items are returned either way.
    ScriptArrayPtr Items(ScriptObjectPtr list)
    {
        ScriptList::Contents contents;
        EXPECT_TRUE(ScriptList::Read(list, contents));
        return contents.items;
    }
    // The offset counts from the start of the object, so the field must belong to the object's
    // class and be an Int32.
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

    GraphicsDevice* device = nullptr;
    // Borrowed: it is put back on the thread but never destroyed here, unlike device.
    GraphicsDevice* formerDevice = nullptr;
    GlobalShaderProperties* globals = nullptr;
    // Held by value, so it outlives the globals even when TearDown destroys them.
    GlobalShaderProperties savedGlobals;
    bool createdGlobals = false;
    bool startedShaderSystem = false;
    bool startedPropertyIds = false;
    ScriptClassPtr floatClass = nullptr;
    ScriptClassPtr formerFloatClass = nullptr;
    ScriptClassPtr vectorClass = nullptr;
    ScriptClassPtr colorClass = nullptr;
    ScriptClassPtr matrixClass = nullptr;
    ScriptClassPtr vector2Class = nullptr;
    ScriptClassPtr vector3Class = nullptr;
    ScriptClassPtr color32Class = nullptr;
    ScriptClassPtr boneWeightClass = nullptr;
    // A fixture that shows a mis-sized record sets another size before SetUp.
    uint32_t resolutionSize = sizeof(DisplayMode);
    ScriptClassPtr resolutionClass = nullptr;
    ScriptClassPtr rectClass = nullptr;
    ScriptClassPtr renderBufferClass = nullptr;
    ScriptClassPtr intClass = nullptr;
    ScriptClassPtr formerIntClass = nullptr;
    ScriptClassPtr listClass = nullptr;
    ScriptFieldPtr itemsField = nullptr;
    ScriptFieldPtr sizeField = nullptr;
    ScriptFieldPtr versionField = nullptr;
};
