// The canvas script calls on the fake runtime, through their registered addresses: the four
// tables, every getter of a destroyed canvas raising, the world camera, the two grid size
// forms, the renderer's and group's calls, the vertex lists (their count and index checks
// before anything is written), the default materials, and the script side's update.

#include "modules/ui/bindings/canvas_bindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/materials/material.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/texture/screen_manager.h"
#include "graphics/ui_mesh_vertex.h"
#include "modules/ui/bindings/ui_canvas_script_classes.h"
#include "modules/ui/canvas/ui_canvas.h"
#include "modules/ui/canvas/ui_canvas_default_materials.h"
#include "modules/ui/canvas/ui_canvas_group.h"
#include "modules/ui/canvas/ui_canvas_manager.h"
#include "modules/ui/canvas/ui_canvas_module.h"
#include "modules/ui/canvas/ui_canvas_renderer.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/object_destruction.h"
#include "render/camera/camera.h"
#include "scripting/script_list.h"
#include "tests/scripting/bindings/binding_fixture.h"
#include "tests/support/engine_test_libraries.h"

namespace {

// The prefixes of the registered call names; Name joins one of them to the name of a call.
constexpr const char* Canvas = "Engine.Core.UICanvas::";
constexpr const char* Renderer = "Engine.Core.UICanvasRenderer::";
constexpr const char* Group = "Engine.Core.UICanvasGroup::";
constexpr const char* Lists = "Engine.Core.UIVertexLists::";

// Returns a temporary string. Taking c_str() of it inside a call's argument list is fine, as the
// string lives until that whole expression ends; keep a copy for any longer use.
std::string Name(const char* group, const char* call) { return std::string(group) + call; }

// Counts the entries before the first one without a name, or the whole table when every entry has
// one.
uint32_t NamedCount(std::span<const NativeCallBinding> table)
{
    uint32_t count = 0;
    while (count < table.size() && table[count].Name() != nullptr)
        ++count;
    return count;
}

// Adds to the binding fixture the canvas module's native classes, the script classes its calls
// look up, and helpers that make components and script lists. Entities made through MakeOn are
// destroyed in TearDown.
class CanvasBindingsTest : public BindingTest {
protected:
    void AddLibraries(std::vector<EngineTestLibrary>& libraries) override
    {
        libraries.push_back(RenderTestLibrary());
        // The library entry for the canvas module is put together here from its two registration
        // functions.
        EngineTestLibrary canvas;
        canvas.registerClasses = &UICanvasModule::RegisterClasses;
        canvas.registerTransfers = &UICanvasModule::RegisterTransfers;
        libraries.push_back(canvas);
    }

    void SetUp() override
    {
        BindingTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so without this check the
        // set-up would go on over a half-made fixture.
        if (HasFatalFailure())
            return;
        // The screen manager is made only when there is none, and the flag lets TearDown destroy
        // only the one made here.
        createdScreen = ScreenManager::Get() == nullptr;
        if (createdScreen)
            ScreenManager::Create(640, 480);
        canvasClass = EngineClass("UICanvas", behaviour);
        EngineClass("UICanvasGroup", behaviour);
        EngineClass("UICanvasRenderer", component);
        EngineClass("AnchoredTransform", component);
        cameraClass = EngineClass("Camera", behaviour);
        EngineClass("Material", engineObject);
        // The value classes take their sizes from the native structs, because list elements are
        // copied as raw bytes of exactly that size.
        vertexClass = ValueClass(UICanvasScriptClasses::VertexClassName, sizeof(UIMeshVertex));
        vector2Class = ValueClass(UICanvasScriptClasses::Vector2ClassName, sizeof(Vector2f));
        vector3Class = ValueClass(UICanvasScriptClasses::Vector3ClassName, sizeof(Vector3f));
        vector4Class = ValueClass(UICanvasScriptClasses::Vector4ClassName, sizeof(Vector4f));
        colourClass = ValueClass(UICanvasScriptClasses::ColourClassName, sizeof(ColorRGBA32));
        // The core library's list as the runtime lays it out: a constant first, then the items.
        listClass = fake.AddClass(fake.CoreImage(), "System.Collections.Generic", "List`1", root);
        const ScriptTypePtr intType = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
        fake.AddField(listClass, "DefaultCapacity", intType, 0x10 | 0x40 | 1);
        // The field handles are kept so that the helpers can ask the runtime for each offset and
        // need not assume a layout.
        itemsField = fake.AddField(listClass, "_items", ScriptFakeRuntime::TypeOf(fake.CoreClass("Array")), 1);
        sizeField = fake.AddField(listClass, ScriptList::CountFieldName, intType, 1);
        versionField = fake.AddField(listClass, ScriptList::VersionFieldName, intType, 1);
        updateCalls = 0;
        // Stands in for the script side's update method and only counts its calls. It captures the
        // fixture, so it must not be called after the test has ended.
        AddMethod(canvasClass, UICanvasScriptClasses::UpdateMethodName, {}, nullptr, true,
                  [this](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
                      ++updateCalls;
                      return nullptr;
                  });
        // The index is rebuilt once all the classes above exist. The canvas script classes are
        // then freed, so that nothing kept from an earlier test is used with this test's runtime.
        core->RebuildNativeClassIndex();
        UICanvasScriptClasses::Free();
        // The first test compares this number with the sizes of the tables.
        registered = CanvasBindings::RegisterAll();
        // Drops whatever was reported during set-up, so a test counts only its own reports.
        reports.Clear();
    }
    void TearDown() override
    {
        // Entities go in the reverse of the order they were made. A test that destroys one itself
        // must take it out of the list first.
        for (auto it = entities.rbegin(); it != entities.rend(); ++it)
            DestroyEntityHierarchy(*it);
        if (createdScreen)
            ScreenManager::Destroy();
        // Goes before the base TearDown, while the base fixture is still in place.
        UICanvasScriptClasses::Free();
        BindingTest::TearDown();
    }

    ScriptClassPtr ValueClass(const char* name, uint32_t size)
    {
        return EngineClass(name, nullptr, ScriptFakeClassDeclaration{.isValueType = true, .valueSize = size});
    }

    template <class T>
    T* MakeOn(const char* name, std::initializer_list<const char*> components)
    {
        // The names must include T's own component, as the result of the query is cast without a
        // check. The entity is noted for TearDown.
        Entity* entity = Entity::CreateWithComponents(name, components);
        entities.push_back(entity);
        return static_cast<T*>(entity->QueryComponentByTypeRange(T::typeRecord));
    }
    // Each canvas gets an entity of its own, so several can be made in one test.
    UICanvas* MakeCanvas() { return MakeOn<UICanvas>("canvas", {"AnchoredTransform", "UICanvas"}); }

    // A list of the records, its count word then set to count (the records' number by default).
    // Like the runtime's own, a new list holds an empty array, never none.
    template <class Record>
    ScriptObjectPtr List(ScriptClassPtr element, const std::vector<Record>& records, int32_t count = -1)
    {
        // The empty array has to be stored before FromRecords runs, since a fresh object's fields
        // start out as null. FromRecords then puts the records in.
        ScriptObjectPtr list = fake.NewObject(listClass);
        char* items = reinterpret_cast<char*>(list) + GetScriptRuntimeApi().FieldOffset(itemsField);
        // The array is an object reference and is stored through the runtime's own call; the count
        // and version are plain integers and are written as bytes.
        GetScriptRuntimeApi().SetFieldRef(list, items, static_cast<ScriptObjectPtr>(ScriptArray::New(element, sizeof(Record), 0)));
        EXPECT_TRUE(ScriptList::FromRecords(list, element, records.data(), uint32_t(records.size()), sizeof(Record)));
        // Any negative count means the number of records, so a list with a negative count cannot
        // be made here; a test writes that with SetWord afterwards. A count above the array's
        // length is accepted, which the failure cases need.
        SetWord(list, sizeField, count >= 0 ? count : int32_t(records.size()));
        // Filling the list may have moved its version. Starting from 0 lets a test read the
        // version as the number of writes made by the calls it checks.
        SetWord(list, versionField, 0);
        return list;
    }
    // With no records the byte type is only a placeholder; the element class is what gives the
    // array its type.
    ScriptObjectPtr EmptyList(ScriptClassPtr element) { return List<uint8_t>(element, {}); }
    // Changes one integer of the list and leaves its array alone, so the count can be made to
    // disagree with the items.
    static void SetWord(ScriptObjectPtr list, ScriptFieldPtr field, int32_t value)
    {
        std::memcpy(reinterpret_cast<char*>(list) + GetScriptRuntimeApi().FieldOffset(field), &value, sizeof(value));
    }
    int32_t Word(ScriptObjectPtr list, ScriptFieldPtr field) const
    {
        int32_t value = 0;
        std::memcpy(&value, reinterpret_cast<char*>(list) + GetScriptRuntimeApi().FieldOffset(field), sizeof(value));
        return value;
    }
    template <class Record>
    std::vector<Record> Records(ScriptObjectPtr list)
    {
        // Goes through ScriptList::Read and then copies element by element. Record must have the
        // size of the list's element class, because its size is also the stride.
        ScriptList::Contents contents;
        EXPECT_TRUE(ScriptList::Read(list, contents));
        std::vector<Record> records(size_t(contents.count));
        for (int32_t i = 0; i < contents.count; ++i)
            std::memcpy(&records[size_t(i)], ScriptArray::ElementAddress(contents.items, uint32_t(i), sizeof(Record)),
                        sizeof(Record));
        return records;
    }

    // The seven lists of BuildVertices over three stored vertices, with an index list.
    struct Channels {
        // The six channels in the order in which Build passes them. The output and the index list
        // are separate arguments.
        ScriptObjectPtr positions, colours, uv0s, uv1s, normals, tangents;
    };
    Channels ThreeVertexChannels()
    {
        // Each channel carries the number i of its vertex: position x and both uv x are i, red is
        // 10 + i, normal z is -(i + 1) and tangent x is i + 1. One value from the output is
        // therefore enough to tell which stored vertex it came from.
        return {List<Vector3f>(vector3Class, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}),
                List<ColorRGBA32>(colourClass, {{10, 0, 0, 255}, {11, 0, 0, 255}, {12, 0, 0, 255}}),
                List<Vector2f>(vector2Class, {{0, 0.5f}, {1, 0.5f}, {2, 0.5f}}),
                List<Vector2f>(vector2Class, {{0, 2}, {1, 2}, {2, 2}}),
                List<Vector3f>(vector3Class, {{0, 0, -1}, {0, 0, -2}, {0, 0, -3}}),
                List<Vector4f>(vector4Class, {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}})};
    }
    void Build(ScriptObjectPtr output, const Channels& c, ScriptObjectPtr indices)
    {
        Call<void>(Name(Lists, "BuildVertices").c_str(), output, c.positions, c.colours, c.uv0s, c.uv1s, c.normals,
                   c.tangents, indices);
    }

    // True only when SetUp made the screen manager itself.
    bool createdScreen = false;
    // The entities that TearDown still has to destroy.
    std::vector<Entity*> entities;
    ScriptClassPtr canvasClass = nullptr;
    ScriptClassPtr cameraClass = nullptr;
    ScriptClassPtr vertexClass = nullptr;
    ScriptClassPtr vector2Class = nullptr;
    ScriptClassPtr vector3Class = nullptr;
    ScriptClassPtr vector4Class = nullptr;
    ScriptClassPtr colourClass = nullptr;
    ScriptClassPtr listClass = nullptr;
    ScriptFieldPtr itemsField = nullptr;
    ScriptFieldPtr sizeField = nullptr;
    ScriptFieldPtr versionField = nullptr;
    // What RegisterAll returned in SetUp.
    uint32_t registered = 0;
    int32_t updateCalls = 0;
};

TEST_F(CanvasBindingsTest, TheFourTablesAreRegisteredWhole)
{
    // The expected total is taken from the tables themselves, so adding a call to one of them
    // needs no change here.
    EXPECT_EQ(registered, NamedCount(CanvasBindings::CanvasEntries()) + NamedCount(CanvasBindings::CanvasGroupEntries()) +
                              NamedCount(CanvasBindings::CanvasRendererEntries()) +
                              NamedCount(CanvasBindings::VertexListEntries()));
    for (auto table : {CanvasBindings::CanvasEntries(), CanvasBindings::CanvasGroupEntries(),
                       CanvasBindings::CanvasRendererEntries(), CanvasBindings::VertexListEntries()}) {
        for (const NativeCallBinding& entry : table) {
            // Entries without a name are skipped; every named one must have been given an address
            // in the runtime.
            if (entry.Name() != nullptr) {
                EXPECT_NE(fake.FindInternalCall(entry.Name()), nullptr) << entry.Name();
            }
        }
    }
}

TEST_F(CanvasBindingsTest, EveryInstanceCallOfADestroyedComponentRaisesNullReference)
{
    UICanvas* canvas = MakeCanvas();
    // The wrapper is taken while the canvas is alive, so destroying the entity leaves a wrapper
    // that once had a native object. DeadWrapper below gives the other case.
    ScriptObjectPtr wrapper = WrapperOf(canvas);
    ASSERT_NE(wrapper, nullptr);
    DestroyEntityHierarchy(entities.back());
    // Already destroyed, so it must leave the list or TearDown would destroy it a second time.
    entities.pop_back();
    // Something valid to point at for calls that take an address. One set of arguments serves
    // calls of different shapes because the component is looked up before they are used.
    float buffer[4] = {};
    // Every instance call raises on the stale wrapper, and on a wrapper of nothing.
    for (ScriptObjectPtr dead : {wrapper, DeadWrapper(canvasClass)}) {
        for (auto table : {CanvasBindings::CanvasEntries(), CanvasBindings::CanvasGroupEntries(),
                           CanvasBindings::CanvasRendererEntries()}) {
            for (const NativeCallBinding& entry : table) {
                // The default material calls take no instance and so have nothing to raise on. The
                // vertex list table is left out of the loop above for the same reason: its calls
                // work on lists and not on components.
                if (entry.Name() == nullptr || std::strstr(entry.Name(), "GetDefaultCanvas") != nullptr)
                    continue;
                // Counts are plain arguments, checked first: give a valid one.
                if (std::strstr(entry.Name(), "Count") != nullptr)
                    Call<void>(entry.Name(), dead, 0);
                else
                    Call<void>(entry.Name(), dead, static_cast<void*>(buffer), 0);
                EXPECT_EQ(RaisedKind(), "NullReferenceException") << entry.Name();
            }
        }
    }
}

TEST_F(CanvasBindingsTest, TheWorldCameraIsStoredByInstanceIdAndNullStoresZero)
{
    UICanvas* canvas = MakeCanvas();
    Camera* camera = MakeOn<Camera>("camera", {"Transform", "Camera"});
    ScriptObjectPtr self = WrapperOf(canvas);
    Call<void>(Name(Canvas, "SetWorldCamera").c_str(), self, WrapperOf(camera));
    // The canvas holds the camera's instance id and not a pointer; the getter has to find the
    // object again from that id and return the very same wrapper.
    EXPECT_EQ(canvas->GetWorldCameraId(), camera->GetInstanceId());
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(Canvas, "GetWorldCamera").c_str(), self), WrapperOf(camera));
    // The null is given the type of a script object so that Call passes an object pointer.
    Call<void>(Name(Canvas, "SetWorldCamera").c_str(), self, ScriptObjectPtr(nullptr));
    EXPECT_EQ(canvas->GetWorldCameraId(), 0);
    // An id of 0 reads back as a null object, and neither direction raises an exception.
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(Canvas, "GetWorldCamera").c_str(), self), nullptr);
    EXPECT_EQ(Raised(), "");
}

TEST_F(CanvasBindingsTest, TheIntegerSortingGridSizeTruncatesTheFloat)
{
    UICanvas* canvas = MakeCanvas();
    ScriptObjectPtr self = WrapperOf(canvas);
    // A value put in through the float setter and what the integer getter should make of it. 0.99
    // gives 0, where rounding would give 1.
    struct Case {
        float stored;
        int32_t read;
    };
    // The canvas keeps the float within [0, 1].
    for (const Case& test : {Case{0.7f, 0}, Case{1.0f, 1}, Case{0.99f, 0}}) {
        Call<void>(Name(Canvas, "set_normalizedSortingGridSize").c_str(), self, test.stored);
        EXPECT_EQ(Call<int32_t>(Name(Canvas, "get_sortingGridSize").c_str(), self), test.read) << test.stored;
    }
    // Starts from 0.5 so that the 1.0 read afterwards can only come from the integer setter.
    Call<void>(Name(Canvas, "set_normalizedSortingGridSize").c_str(), self, 0.5f);
    Call<void>(Name(Canvas, "set_sortingGridSize").c_str(), self, 1);
    EXPECT_EQ(Call<float>(Name(Canvas, "get_normalizedSortingGridSize").c_str(), self), 1.0f);
    EXPECT_EQ(canvas->GetSortingGridSize(), 1.0f);
}

TEST_F(CanvasBindingsTest, RendererAndGroupCallsReachTheirComponents)
{
    UICanvas* canvas = MakeCanvas();
    // The renderer and the group share one entity, so the group can be fetched from the renderer's
    // entity further down.
    auto* renderer = MakeOn<UICanvasRenderer>("image", {"AnchoredTransform", "UICanvasRenderer", "UICanvasGroup"});
    // The renderer must sit under the canvas for the rebuild below to gather it.
    Transform::SetParent(renderer->GetEntity()->GetTransform(), canvas->GetEntity()->GetTransform(), 0);
    ScriptObjectPtr self = WrapperOf(renderer);
    // Colours cross the call as the address of four floats, in both directions.
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    Call<void>(Name(Renderer, "SetColor").c_str(), self, colour);
    Call<void>(Name(Renderer, "SetAlpha").c_str(), self, 0.5f);
    float read[4] = {};
    Call<void>(Name(Renderer, "GetColor").c_str(), self, read);
    // SetAlpha replaced the 1.0 given by SetColor and left the other three channels alone.
    EXPECT_EQ(std::vector<float>(read, read + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 0.5f}));
    EXPECT_EQ(Call<float>(Name(Renderer, "GetAlpha").c_str(), self), 0.5f);

    // A negative count is refused before the renderer is read; an index outside the list is the
    // renderer's to report.
    Call<void>(Name(Renderer, "set_materialCount").c_str(), DeadWrapper(canvasClass), -1);
    EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException");
    // Two slots make 0 and 1 the valid indices. Reading slot 5 gives null, and writing slot 2, the
    // first one past the end, gives one report; neither raises an exception.
    Call<void>(Name(Renderer, "set_materialCount").c_str(), self, 2);
    Material* material = Material::CreateNew();
    Call<void>(Name(Renderer, "SetMaterial").c_str(), self, WrapperOf(material), 1);
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(Renderer, "GetMaterial").c_str(), self, 1), WrapperOf(material));
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(Renderer, "GetMaterial").c_str(), self, 5), nullptr);
    // Cleared so that the single report counted next belongs to the SetMaterial call alone.
    reports.Clear();
    Call<void>(Name(Renderer, "SetMaterial").c_str(), self, WrapperOf(material), 2);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(Raised(), "");

    // A renderer has a place once its canvas gathered it; a move leaves hasMoved set until the
    // canvas syncs it.
    EXPECT_EQ(Call<int32_t>(Name(Renderer, "get_relativeDepth").c_str(), self), -1);
    // The order is needed: the list is marked dirty, the rebuild gathers the renderer and gives it
    // its depth, and the sync then clears its moved state.
    canvas->MarkDirty(UIInstructionDirty::List);
    canvas->RebuildInstructions();
    UICanvasManager::Get()->SyncDirtyRenderers(canvas);
    // It was -1 before the rebuild; as the only renderer under the canvas it now comes first, at
    // 0.
    EXPECT_EQ(Call<int32_t>(Name(Renderer, "get_relativeDepth").c_str(), self), 0);
    EXPECT_GE(Call<int32_t>(Name(Renderer, "get_absoluteDepth").c_str(), self), 0);
    EXPECT_FALSE(Call<bool>(Name(Renderer, "get_hasMoved").c_str(), self));
    // Moved only after the sync, so the flag read next must come from this change.
    renderer->GetEntity()->GetTransform()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Call<bool>(Name(Renderer, "get_hasMoved").c_str(), self));
    Call<void>(Name(Renderer, "Clear").c_str(), self);

    auto* group = static_cast<UICanvasGroup*>(renderer->GetEntity()->QueryComponentByTypeRange(UICanvasGroup::typeRecord));
    Call<void>(Name(Group, "set_alpha").c_str(), WrapperOf(group), 1.5f);
    // The group holds its alpha to at most 1, so 1.5 is stored as 1.
    EXPECT_EQ(group->GetAlpha(), 1.0f);
    Call<void>(Name(Group, "set_ignoreParentGroups").c_str(), WrapperOf(group), 1);
    EXPECT_TRUE(group->GetIgnoreParentGroups());
    // 0x100 is not zero as an integer, but its low byte is, so the call must read it as false. The
    // flag was set to true just before, which makes the change visible.
    Call<void>(Name(Group, "set_ignoreParentGroups").c_str(), WrapperOf(group), 0x100);
    EXPECT_FALSE(group->GetIgnoreParentGroups()) << "only the low byte of a bool counts";
    // The material sits on no entity, so TearDown would not destroy it.
    NativeObject::Destroy(material);
}

TEST_F(CanvasBindingsTest, BuildVerticesTakesEveryChannelThroughTheIndexList)
{
    const Channels channels = ThreeVertexChannels();
    ScriptObjectPtr output = EmptyList(vertexClass);
    // The indices are out of order and leave out vertex 1, so copying the channels straight
    // through would fail. Output 0 comes from stored vertex 2: x 2, red 12, normal z -3 and
    // tangent x 3.
    Build(output, channels, List<int32_t>(fake.CoreClass("Int32"), {2, 0}));
    EXPECT_EQ(Raised(), "");
    const std::vector<UIMeshVertex> built = Records<UIMeshVertex>(output);
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built[0].position.x, 2.0f);
    EXPECT_EQ(built[0].colour.r, 12);
    EXPECT_EQ(built[0].uv0.x, 2.0f);
    EXPECT_EQ(built[0].normal.z, -3.0f);
    EXPECT_EQ(built[0].tangent.x, 3.0f);
    EXPECT_EQ(built[1].position.x, 0.0f);
    // The list began at version 0, so a whole build counts as one change, however many vertices it
    // writes.
    EXPECT_EQ(Word(output, versionField), 1);

    // An empty index list gives an empty list, its version moved on.
    Build(output, channels, EmptyList(fake.CoreClass("Int32")));
    // The two vertices of the build before are gone: each build replaces the output and does not
    // add to it.
    EXPECT_EQ(Records<UIMeshVertex>(output).size(), 0u);
    EXPECT_EQ(Word(output, versionField), 2);

    // Splitting gives the channels back.
    ScriptObjectPtr positions = EmptyList(vector3Class);
    ScriptObjectPtr colours = EmptyList(colourClass);
    ScriptObjectPtr uv0s = EmptyList(vector2Class);
    ScriptObjectPtr uv1s = EmptyList(vector2Class);
    ScriptObjectPtr normals = EmptyList(vector3Class);
    ScriptObjectPtr tangents = EmptyList(vector4Class);
    // The output is filled again from vertices 1 and 2 to have something to split. The first split
    // colour is then red 11, and the second position and tangent have x 2 and 3.
    Build(output, channels, List<int32_t>(fake.CoreClass("Int32"), {1, 2}));
    Call<void>(Name(Lists, "SplitVertices").c_str(), output, positions, colours, uv0s, uv1s, normals, tangents);
    EXPECT_EQ(Raised(), "");
    const std::vector<Vector3f> split = Records<Vector3f>(positions);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[1].x, 2.0f);
    EXPECT_EQ(Records<ColorRGBA32>(colours)[0].r, 11);
    EXPECT_EQ(Records<Vector4f>(tangents)[1].x, 3.0f);

    // The index list gets one entry for each vertex in the first list, counting up from 0; two
    // vertices give 0 and 1.
    ScriptObjectPtr indices = EmptyList(fake.CoreClass("Int32"));
    Call<void>(Name(Lists, "SequentialIndices").c_str(), output, indices);
    EXPECT_EQ(Records<int32_t>(indices), (std::vector<int32_t>{0, 1}));
}

TEST_F(CanvasBindingsTest, ListCountsAndIndicesAreCheckedBeforeTheOutputIsTouched)
{
    const ScriptClassPtr intClass = fake.CoreClass("Int32");
    // One faulty input for each case, with everything else left valid, so the exception can be
    // traced to that input.
    struct Case {
        const char* what;
        std::vector<int32_t> indices;
        int32_t indexCount;     // -1: the list's own
        int32_t positionCount;  // -1: the list's own
        const char* raised;
    };
    // With three stored vertices the first bad index is 3. In the shortened case index 2 is still
    // good for the other channels but lies past a position count of 2, so one short channel is
    // enough to refuse it. The negative count is -4 because -1 means that the count is left alone.
    const Case cases[] = {
        {"an index past the channels", {0, 3}, -1, -1, "IndexOutOfRangeException"},
        {"a negative index", {-1}, -1, -1, "IndexOutOfRangeException"},
        {"an index past a shortened channel", {0, 2}, -1, 2, "IndexOutOfRangeException"},
        {"an index count above its array", {0}, 5, -1, "ArgumentException"},
        {"a negative index count", {0}, -4, -1, "ArgumentException"},
        {"a channel count above its array", {0}, -1, 9, "ArgumentException"},
    };
    for (const Case& test : cases) {
        // The lists are made anew for each case, as a case may change the count word of one of
        // them.
        Channels channels = ThreeVertexChannels();
        // Only the count word changes; the array keeps its three elements. A count of 2 therefore
        // hides the last one, and 9 claims more than there are.
        if (test.positionCount >= 0)
            SetWord(channels.positions, sizeField, test.positionCount);
        ScriptObjectPtr indices = List<int32_t>(intClass, test.indices);
        if (test.indexCount != -1)
            SetWord(indices, sizeField, test.indexCount);
        // Starts with one vertex, so an output that was cleared or filled shows in its count as
        // well as in its version.
        ScriptObjectPtr output = List<UIMeshVertex>(vertexClass, {UIMeshVertex{}});
        Build(output, channels, indices);
        EXPECT_EQ(RaisedKind(), test.raised) << test.what;
        EXPECT_EQ(Word(output, versionField), 0) << test.what << ": the output was written";
        EXPECT_EQ(Word(output, sizeField), 1) << test.what;
    }
    // A null list is a null argument.
    Call<void>(Name(Lists, "SequentialIndices").c_str(), ScriptObjectPtr(nullptr), EmptyList(intClass));
    EXPECT_EQ(RaisedKind(), "ArgumentNullException");
}

TEST_F(CanvasBindingsTest, TheDefaultMaterialsAreMadeOnceFromTheirShadersAndStay)
{
    // The registry lives in the global slot only for this test, and only the image shader is put
    // in it. That gives one material whose shader is found by name and one whose shader is not.
    auto* registry =
        static_cast<ShaderNameRegistry*>(ProduceObject(&ShaderNameRegistry::typeRecord, 0, Label50, CreateMode::Normal));
    SetGlobalManager(ShaderNameRegistry::Slot, registry);
    auto* shader = static_cast<Shader*>(ProduceObject(&Shader::typeRecord, 0, Label50, CreateMode::Normal));
    shader->SetName(UICanvasDefaultMaterials::ImageShaderName);
    // The shader is entered under its instance id and the name that the default materials look it
    // up by.
    registry->Add(shader->GetInstanceId(), UICanvasDefaultMaterials::ImageShaderName);

    // Kept as strings because each name is used further down, outside the expression that makes
    // it.
    const std::string image = Name(Canvas, "GetDefaultCanvasMaterial");
    const std::string text = Name(Canvas, "GetDefaultCanvasTextMaterial");
    ScriptObjectPtr first = Call<ScriptObjectPtr>(image.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Call<ScriptObjectPtr>(image.c_str()), first) << "made once";
    // The native getter must give the material that the script call has already made, with its
    // shader, flags and name set.
    Material* material = UICanvasDefaultMaterials::Image();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetShader(), shader);
    EXPECT_EQ(material->GetHideFlags(), NativeObject::EngineMadeHideFlags);
    EXPECT_STREQ(material->GetName(), UICanvasDefaultMaterials::ImageMaterialName);

    // The text shader is not registered: its material falls back to the default shader.
    Material* textMaterial = UICanvasDefaultMaterials::Text();
    ASSERT_NE(textMaterial, nullptr);
    EXPECT_NE(textMaterial, material);
    // Checked only as differing from the image shader, since the test does not say which shader
    // the fallback is.
    EXPECT_NE(textMaterial->GetShader(), shader);
    // The script call and the native getter must agree on one text material, in whichever order
    // they are used.
    EXPECT_EQ(Call<ScriptObjectPtr>(text.c_str()), WrapperOf(textMaterial));
    EXPECT_EQ(UICanvasDefaultMaterials::Text(), textMaterial);
    // The slot is emptied before the registry is destroyed, so that nothing can reach it through
    // the slot afterwards.
    SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
    NativeObject::Destroy(registry);
}

TEST_F(CanvasBindingsTest, TheScriptSideUpdatesOnceBeforeTheCanvasesUpdate)
{
    UICanvasManager* manager = UICanvasManager::Get();
    ASSERT_NE(manager, nullptr);
    // Two passes must give two calls, one for each pass. No canvas is made in this test, so the
    // script side is updated even when there is none to update.
    manager->UpdateAllCanvases();
    manager->UpdateAllCanvases();
    EXPECT_EQ(updateCalls, 2);
    // The method was found by name on the script class that SetUp declared; had the lookup failed,
    // the count above would be 0.
    EXPECT_FALSE(UICanvasScriptClasses::Get().updateMethod.IsEmpty());
}

}  // namespace
