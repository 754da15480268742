// The terrain module's script calls on the installed Mono, driven from C# as scripts call them:
// both tables registered once against the C# declarations, every rectangle call refused before
// it touches a buffer, the records in both directions, the tree-instance rules, the level-of-
// detail bias, the property block, destroyed objects and the class cache across a reload.
// Mono starts once per process: every case runs in its own process.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/log/report.h"
#include "core/startup/module_callbacks.h"
#include "core/startup/module_static_initialisers.h"
#include "graphics/bindings/graphics_bindings.h"
#include "graphics/texture/texture2d.h"
#include "modules/terrain/bindings/terrain_script_classes.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/drawing/terrain_component.h"
#include "modules/terrain/terrain_module.h"
#include "modules/terrain/trees/tree_component.h"
#include "modules/terrain/wind/wind_data.h"
#include "objects/entity.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "render/bindings/render_bindings.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"
#include "scripting/script_wrapper.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/platform/mono/mono_script_world_fixture.h"
#include "tests/support/report_capture.h"

namespace {

constexpr const char* UserAssembly = "EngineTestTerrain.dll";
constexpr const char* UserNamespace = "EngineTests.Terrain";

// Sits in the Terrain module's static-initialiser slot from SetUp until TearDown clears it. It
// queues the terrain binding registration as a callback and does nothing when there is no
// ModuleCallbacks object to queue it on.
void TerrainCallbacks()
{
    if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
        callbacks->Register<ModuleList::NativeBindingRegistration>(&TerrainModule::RegisterBindings);
}

class TerrainBindingsMonoTest : public MonoScriptWorldTest {
protected:
    // Recording is switched on in the constructor, ahead of SetUp, so the names registered while
    // the engine starts are already captured when the first case reads RegisteredNames.
    TerrainBindingsMonoTest() : MonoScriptWorldTest(UserAssembly, UserNamespace) { RecordRegistrations(); }

    void RegisterTestClasses() override { TerrainModule::RegisterClasses(); }
    void ExtendStartup(EngineTestStartupOptions& options) override { options.libraries.push_back(GraphicsTestLibrary()); }

    void SetUp() override
    {
        // The slot and the two native binding lists are filled before the base SetUp brings up the
        // script world. Calls added after it would miss the registration done during that start.
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Terrain, &TerrainCallbacks);
        // The property block's and the render classes' calls, which the shell adds to the list
        // at every start; the list lives until the engine's teardown.
        GraphicsBindings::AddToNativeBindingList();
        RenderBindings::AddToNativeBindingList();
        MonoScriptWorldTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be checked here. GoogleTest then skips the case's body but still runs TearDown.
        if (HasFatalFailure())
            return;
        device = CreateRecordingGraphicsDevice();
        device->ReportCapabilities();
        SetRealGraphicsDevice(device);
    }
    void TearDown() override
    {
        // Native objects go first, while the script world and the graphics device still exist. The
        // device is destroyed only after both device pointers have been cleared, so neither is
        // left pointing at freed memory.
        for (NativeObject* object : made)
            NativeObject::Destroy(object);
        if (data != nullptr)
            NativeObject::Destroy(data);
        MonoScriptWorldTest::TearDown();
        SetRealGraphicsDevice(nullptr);
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Terrain, nullptr);
    }

    ScriptMethodHandle Method(const char* name)
    {
        return ScriptCore::FindMethod(UserAssembly, UserNamespace, "TerrainCases", name);
    }
    // A C# exception is recorded as a non-fatal failure carrying its message, and the case goes
    // on. Cases that expect an exception therefore have the C# method catch it and return its name
    // as text; one that escapes to this point is a failure.
    ScriptObjectPtr Run(ScriptInvocation& invocation, const char* name)
    {
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        if (exception != nullptr) {
            ScriptExceptionInfo info;
            ScriptException::ExtractInfo(static_cast<ScriptExceptionPtr>(exception), info);
            ADD_FAILURE() << name << " threw: " << info.message;
        }
        return result;
    }
    // A null result becomes the visible text <null>, so a comparison fails readably instead of
    // reading a null string. The cast relies on the C# method returning a string.
    std::string Text(ScriptObjectPtr result)
    {
        return result != nullptr ? ScriptString::ToStdString(static_cast<ScriptStringPtr>(result)) : "<null>";
    }
    // Takes object arguments only, pushed in the order given. Methods with strings or integers
    // among their parameters build their own ScriptInvocation, as the Attempt rows do.
    std::string RunText(const char* name, std::initializer_list<ScriptObjectPtr> arguments = {})
    {
        ScriptInvocation invocation(ScriptCore::FindMethod(UserAssembly, UserNamespace, "TerrainCases", name));
        for (ScriptObjectPtr argument : arguments)
            invocation.PushObject(argument);
        return Text(Run(invocation, name));
    }

    // The C# asset of TerrainCases.Build, and its native object.
    TerrainData& BuildData()
    {
        // Build returns the C# wrapper, from which the native asset is read. Both are kept in the
        // fixture: the native pointer for TearDown, the wrapper for calls made after the native
        // object is gone.
        ScriptInvocation invocation(ScriptCore::FindMethod(UserAssembly, UserNamespace, "TerrainCases", "Build"));
        ScriptObjectPtr wrapper = Run(invocation, "Build");
        data = Binding::ObjectOrNull<TerrainData>(wrapper);
        EXPECT_NE(data, nullptr);
        dataWrapper = wrapper;
        return *data;
    }

    // The terrain is added to made, so TearDown destroys it. A case that destroys it earlier must
    // clear that list.
    Terrain* MakeTerrain()
    {
        auto* terrain = static_cast<Terrain*>(ProduceObject(&Terrain::typeRecord, 0, Label50, CreateMode::Normal));
        terrain->Reset();
        made.push_back(terrain);
        return terrain;
    }

    RecordingGraphicsDevice* device = nullptr;
    // Destroyed by TearDown unless null, so a case that destroys the asset itself must reset this
    // pointer.
    TerrainData* data = nullptr;
    ScriptObjectPtr dataWrapper = nullptr;
    // Objects the fixture destroys, in the order they were added. It must not hold one that a case
    // has already destroyed.
    std::vector<NativeObject*> made;
};

}  // namespace

TEST_F(TerrainBindingsMonoTest, BothTablesRegisterEveryDeclaredCallOnce)
{
    // The terrain classes' names: the start registers the core classes' calls too.
    std::map<std::string, int> registered;
    // A name counts only when it starts with one of the three class names. The :: belongs to each
    // prefix: it keeps Engine.Core.Terrain from also matching TerrainData, and Engine.Core.Tree
    // from matching longer names that begin the same way.
    for (const std::string& name : RegisteredNames())
        if (name.rfind("Engine.Core.Terrain::", 0) == 0 || name.rfind("Engine.Core.TerrainData::", 0) == 0 ||
            name.rfind("Engine.Core.Tree::", 0) == 0)
            ++registered[name];
    // DeclaredCalls answers one name per line. The set folds repeated names into one, so a name
    // declared twice still expects a single registration.
    std::set<std::string> declared;
    std::istringstream lines(RunText("DeclaredCalls"));
    for (std::string line; std::getline(lines, line);)
        declared.insert(line);
    // Guards the loops below: with a nearly empty answer the first one would pass while checking
    // almost nothing.
    ASSERT_GT(declared.size(), 100u);
    // Indexing the map adds a missing name with count 0, so a declared call that was not
    // registered fails here and again in the next loop, which expects a count of 1.
    for (const std::string& name : declared)
        EXPECT_EQ(registered[name], 1) << name << " is declared";
    // The opposite direction: a registered name must occur once and must have a C# declaration.
    for (const auto& [name, count] : registered) {
        EXPECT_EQ(count, 1) << name;
        EXPECT_EQ(declared.count(name), 1u) << name << " is registered but no method declares it";
    }
}

// Each row: the call, the rectangle, the layer (the layer count of an alphamap array) and the
// array's size (width -1: no array), and what the call answers. The native side sees an array's
// element count, which must be the rectangle's area (times the layers); the public methods pass
// the array's own lengths as the rectangle's size. The heightmap is 33 x 33, the
// detail grid 16 x 16 with 2 layers, the alphamaps 16 x 16 with 2 layers and 1 texture.
TEST_F(TerrainBindingsMonoTest, EveryRectangleCallRefusesWhatLeavesItsGridBeforeTouchingAnything)
{
    BuildData();
    // The asset's state as text, compared again after the last row. The rows that answer ok only
    // read, and each row that writes is refused, so the two texts must be equal.
    const std::string before = RunText("Fingerprint");
    // The fields after call are pushed to Attempt in this order, so moving one changes what each
    // number means. The index is also the texture index in the AlphamapTexture rows.
    struct Row {
        const char* call;
        int32_t x, y, width, height, index, arrayWidth, arrayHeight;
        const char* answer;
    };
    // The answer is compared as an exact type name. A null array must give ArgumentNullException,
    // which a catch of the base ArgumentException alone would not tell apart.
    const char* const refused = "ArgumentException";
    // An edge may touch the grid's end but not pass it: x 32 with width 2 ends at 34, past 33,
    // while an empty rectangle at 33,33 is accepted. With x 1 and width INT_MAX, a 32-bit sum of
    // the two would overflow, so a check built on that sum could miss it. Array sizes must match
    // exactly: 2 x 2 needs 4 elements, so both 2 x 1 and 3 x 2 are refused. For alphamaps the
    // layer count must be 2, and both 1 and 3 are refused.
    const Row rows[] = {
        {"GetHeights", -1, 0, 2, 2, 0, 0, 0, refused},
        {"GetHeights", 0, -1, 2, 2, 0, 0, 0, refused},
        {"GetHeights", 2, 0, -1, 2, 0, 0, 0, refused},
        {"GetHeights", 0, 0, 34, 1, 0, 0, 0, refused},
        {"GetHeights", 32, 0, 2, 1, 0, 0, 0, refused},
        {"GetHeights", 0, 32, 1, 2, 0, 0, 0, refused},
        {"GetHeights", 1, 0, INT_MAX, 1, 0, 0, 0, refused},
        {"GetHeights", 0, 0, 33, 33, 0, 0, 0, "ok"},
        {"GetHeights", 33, 33, 0, 0, 0, 0, 0, "ok"},
        {"SetHeights", 0, 0, 34, 1, 0, 34, 1, refused},
        {"SetHeights", 31, 31, 3, 1, 0, 3, 1, refused},
        {"SetHeights", 0, 0, 2, 2, 0, 2, 1, refused},
        {"SetHeights", 0, 0, 2, 2, 0, 3, 2, refused},
        {"SetHeights", 0, 0, 2, 2, 0, -1, 0, "ArgumentNullException"},
        {"SetHeightsDelayed", -1, 0, 1, 1, 0, 1, 1, refused},
        {"SetHeightsDelayed", 0, 0, 33, 33, 0, 33, 32, refused},
        {"SupportedLayers", 0, 0, 17, 1, 0, 0, 0, refused},
        {"SupportedLayers", -1, 0, 1, 1, 0, 0, 0, refused},
        {"SupportedLayers", 0, 0, 16, 16, 0, 0, 0, "ok"},
        {"GetDetailLayer", 8, 8, 9, 1, 0, 0, 0, refused},
        {"GetDetailLayer", 0, 0, 1, 1, -1, 0, 0, refused},
        {"GetDetailLayer", 0, 0, 1, 1, 2, 0, 0, refused},
        {"GetDetailLayer", 0, 0, 16, 16, 1, 0, 0, "ok"},
        {"SetDetailLayer", 0, 15, 1, 2, 0, 1, 2, refused},
        {"SetDetailLayer", 0, 0, 2, 2, 2, 2, 2, refused},
        {"SetDetailLayer", 0, 0, 2, 2, 0, 3, 1, refused},
        {"SetDetailLayer", 0, 0, 2, 2, 0, -1, 0, "ArgumentNullException"},
        {"GetAlphamaps", 0, 0, 17, 1, 0, 0, 0, refused},
        {"GetAlphamaps", 15, 15, 2, 1, 0, 0, 0, refused},
        {"GetAlphamaps", 0, 0, 16, 16, 0, 0, 0, "ok"},
        {"SetAlphamaps", 0, 0, 17, 1, 2, 17, 1, refused},
        {"SetAlphamaps", 0, 0, 2, 2, 1, 2, 2, refused},
        {"SetAlphamaps", 0, 0, 2, 2, 3, 2, 2, refused},
        {"SetAlphamaps", 0, 0, 2, 2, 2, 2, 1, refused},
        {"SetAlphamaps", 0, 0, 2, 2, 2, -1, 0, "ArgumentNullException"},
        {"AlphamapTexture", 0, 0, 0, 0, -1, 0, 0, refused},
        {"AlphamapTexture", 0, 0, 0, 0, 1, 0, 0, refused},
        {"AlphamapTexture", 0, 0, 0, 0, 0, 0, 0, "ok"},
    };
    for (const Row& row : rows) {
        ScriptInvocation invocation(Method("Attempt"));
        invocation.PushString(row.call);
        for (int32_t value : {row.x, row.y, row.width, row.height, row.index, row.arrayWidth, row.arrayHeight})
            invocation.PushInt(value);
        // A non-fatal check, so one wrong row does not hide the others. The streamed text names
        // the row that failed.
        EXPECT_EQ(Text(Run(invocation, "Attempt")), row.answer)
            << row.call << " " << row.x << "," << row.y << " " << row.width << "x" << row.height << " index "
            << row.index << " array " << row.arrayWidth << "x" << row.arrayHeight;
    }
    EXPECT_EQ(RunText("Fingerprint"), before);

    // Checks the wording as well as the type: x 30 with width 4 ends at 34, one past the 33
    // samples, and the message must repeat the rectangle and the grid size.
    ScriptInvocation invocation(Method("AttemptMessage"));
    invocation.PushString("GetHeightsRect");
    for (int32_t value : {30, 0, 4, 1})
        invocation.PushInt(value);
    EXPECT_EQ(Text(Run(invocation, "AttemptMessage")),
              "ArgumentException: Heights requested out of range: x 30, y 0, width 4, height 1 in a grid of 33 x 33");
}

// Arrays are [y, x]: the heights script row j, column i is sample (3 + i, 5 + j).
TEST_F(TerrainBindingsMonoTest, HeightsDetailsAndAlphamapsCrossInTheirArraysRowByRow)
{
    TerrainData& terrain = BuildData();
    std::istringstream heights(RunText("HeightsRoundTrip"));
    std::string shape;
    heights >> shape;
    EXPECT_EQ(shape, "2x4");
    float native[8] = {};
    // The same block read natively: 4 wide and 2 high from sample (3, 5), 8 values in rows,
    // matching the order of the script's [2, 4] array.
    terrain.heightmap.GetHeights(3, 5, 4, 2, native);
    for (float expected : native) {
        std::string token;
        heights >> token;
        // Exact equality, so the text from C# must carry enough digits to give back the same
        // float.
        EXPECT_EQ(std::strtof(token.c_str(), nullptr), expected);
    }
    // GetHeight answers in scaled units, so dividing by the vertical scale recovers the fraction
    // the script wrote. The two samples checked hold different values, 1/64 and 4/64, so swapped
    // rows and columns would show.
    const float heightScale = terrain.heightmap.GetScale().y;
    EXPECT_NEAR(terrain.heightmap.GetHeight(4, 5) / heightScale, 1.0f / 64.0f, 1e-4f);  // row 0, column 1
    EXPECT_NEAR(terrain.heightmap.GetHeight(3, 6) / heightScale, 4.0f / 64.0f, 1e-4f);  // row 1, column 0

    EXPECT_EQ(RunText("PaintRoundTrip"), "details 1 2 3 11 12 13 layers 0 1 weights 0 1 1 0");
    // Starts at -1 so that a read that writes nothing cannot pass. The block starts at (4, 6), so
    // cell (5, 7) is its second row and second column: 12 in the rows 1 2 3 and 11 12 13.
    int32_t density = -1;
    terrain.detailDatabase.GetDensities(5, 7, 1, 1, 0, &density);
    EXPECT_EQ(density, 12);  // row 1, column 1 of the block at (4, 6)
}

TEST_F(TerrainBindingsMonoTest, ATreeKeepsItsPrototypeAndPositionAndIndicesPastTheTreesAreOutOfRange)
{
    BuildData();
    // With a count of 2 the last valid index is 1, so index 2 is the first past the end and -1
    // covers the other side.
    EXPECT_EQ(RunText("TreeEdits"),
              "size 40 prototype ArgumentException position ArgumentException scale ok set2 IndexOutOfRangeException "
              "get-1 IndexOutOfRangeException null ArgumentNullException count 2 [0.25 0.5 3 1234 0] "
              "[0.75 0.5 1 102030255 1] bend 0.5 bend 2");
}

TEST_F(TerrainBindingsMonoTest, PrototypeRecordsComeBackFieldForField)
{
    BuildData();
    Entity* prefab = static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, Label50, CreateMode::Normal));
    auto* texture = static_cast<Texture2D*>(ProduceObject(&Texture2D::typeRecord, 0, Label50, CreateMode::Normal));
    ASSERT_TRUE(texture->InitTexture(4, 4, 4, 0, 1, 1));
    made.push_back(prefab);
    made.push_back(texture);
    // The text shows what C# reads back after the records have gone to native code and returned.
    // The checks below look at the native side on its own, so two conversions that cancel each
    // other's mistake would still be noticed.
    EXPECT_EQ(RunText("PrototypeRoundTrip",
                      {ScriptObject::GetOrCreateWrapper(prefab), ScriptObject::GetOrCreateWrapper(texture)}),
              "tree True 0.75 detail True True 0.5 4 0.25 GrassBillboard True False splat True 9 0.4 0.625");
    ASSERT_EQ(data->treeDatabase.Prototypes().Size(), 1u);
    // Prototypes refer to objects by instance id, so equal ids mean the record kept the very
    // prefab that was passed in.
    EXPECT_EQ(data->treeDatabase.Prototypes()[0].templateObject.instanceId, prefab->GetInstanceId());
    ASSERT_EQ(data->detailDatabase.Prototypes().size(), 2u);
    EXPECT_EQ(data->detailDatabase.Prototypes()[0].usePrototypeMesh, 1);
    EXPECT_EQ(data->detailDatabase.Prototypes()[0].renderMode, 0);
    ASSERT_EQ(data->splatMaps.splatPrototypes.size(), 2u);
    EXPECT_EQ(data->splatMaps.splatPrototypes[0].texture.instanceId, texture->GetInstanceId());
}

TEST_F(TerrainBindingsMonoTest, ANullRecordElementRaisesWithItsIndexAndKeepsThePrototypes)
{
    BuildData();
    // The null sits at a different index for each record type, 1, 0 and 2, so the message must
    // report the real position. The counts are read after the refused assignments, where a
    // half-applied array would show.
    EXPECT_EQ(RunText("NullElements"),
              "ArgumentException: The TreePrototype at index 1 is null;"
              "ArgumentException: The DetailPrototype at index 0 is null;"
              "ArgumentException: The SplatPrototype at index 2 is null; counts 0 2 2");
}

TEST_F(TerrainBindingsMonoTest, EverySettingReachesItsOwnFieldOfTheComponent)
{
    Terrain* terrain = MakeTerrain();
    // The distances and limits use different numbers, so a setter or getter wired to a
    // neighbouring field changes the text or one of the native checks below.
    EXPECT_EQ(RunText("Settings", {ScriptObject::GetOrCreateWrapper(terrain)}),
              "101 102 103 104 105 1 106 3 107 lightmaps 5 -1 5 6 flags False False False 2 BuiltInLegacySpecular "
              "False Trees specular 1 0.5019608 0 1 0.25 statics True 0 True");
    EXPECT_EQ(terrain->treeDrawDistance, 101.0f);
    EXPECT_EQ(terrain->billboardDistance, 102.0f);
    EXPECT_EQ(terrain->crossFadeLength, 103.0f);
    EXPECT_EQ(terrain->meshTreeLimit, 104);
    EXPECT_EQ(terrain->detailDrawDistance, 105.0f);
    EXPECT_EQ(terrain->screenErrorTolerance, 106.0f);
    EXPECT_EQ(terrain->lodLevelLimit, 3);
    EXPECT_EQ(terrain->baseMapDistance, 107.0f);
    // Two lightmap indices share one 32-bit value: 5 in the low 16 bits and NoLightmap, which the
    // script sees as -1, in the bits above.
    EXPECT_EQ(terrain->GetLightmapSlots(), 5u | (uint32_t(Terrain::NoLightmap) << 16));
    EXPECT_EQ(terrain->GetLightmapTransform(1).x, 6.0f);
    EXPECT_EQ(terrain->probeMode, 2);
    EXPECT_EQ(terrain->GetMaterialKind(), 2);
    // The colour is stored in bytes: green comes back as 0.5019608 because it is held as 128 of
    // 255.
    EXPECT_EQ(terrain->GetLegacySpecularColor(), ColorRGBA32(255, 128, 0, 255));
    EXPECT_EQ(terrain->detailRenderFlag, 0);
    // Comparing the whole mask also proves that no other draw flag is left set.
    EXPECT_EQ(terrain->drawFlags, int32_t(Terrain::DrawTrees));
}

TEST_F(TerrainBindingsMonoTest, ATreeLodBiasOfZeroOrLessWarnsAndStoresTheDefault)
{
    Terrain* terrain = MakeTerrain();
    // Has to exist before the script runs, since the warnings are raised during that call.
    ReportCapture reports;
    // The three 1s are the refused biases replaced by the default. The values 2.5 and 0.5 on
    // either side are accepted as given, and the last one is what the component still holds.
    EXPECT_EQ(RunText("LodBiases", {ScriptObject::GetOrCreateWrapper(terrain)}), "2.5 1 1 1 0.5 ");
    EXPECT_EQ(terrain->GetTreeRendererFactor(), 0.5f);
    int warnings = 0;
    for (const ReportCapture::Entry& entry : reports.Reports()) {
        // The mode is a set of bits, so it is masked rather than compared. Matching the context to
        // this terrain keeps unrelated reports out of the count.
        if ((entry.mode & ReportMode::Warning) != 0 && entry.context == terrain->GetInstanceId())
            ++warnings;
    }
    EXPECT_EQ(warnings, 3);
}

TEST_F(TerrainBindingsMonoTest, GettingTheSplatPropertyBlockIntoNullRaisesNullReferenceWithAMessage)
{
    Terrain* terrain = MakeTerrain();
    EXPECT_EQ(RunText("PropertyBlocks", {ScriptObject::GetOrCreateWrapper(terrain)}),
              "ok ok ok NullReferenceException: The property block to fill is null");
    // After the whole sequence, including the failed fill, the component holds no property block.
    EXPECT_EQ(terrain->GetSplatPropertyBlockPointer(), nullptr);
}

TEST_F(TerrainBindingsMonoTest, TheClosestReflectionProbesEmptyTheListAndANullListRaisesNullReference)
{
    Terrain* terrain = MakeTerrain();
    // The 0 is the list's size after a successful call; a null list raises instead of being
    // ignored.
    EXPECT_EQ(RunText("ReflectionProbes", {ScriptObject::GetOrCreateWrapper(terrain)}),
              "ok 0 NullReferenceException: The list is null");
}

TEST_F(TerrainBindingsMonoTest, CallsOnDestroyedObjectsRaiseNullReference)
{
    TerrainData& terrainData = BuildData();
    Terrain* terrain = MakeTerrain();
    // The wrapper is made while the terrain is alive, because the calls below need a C# object
    // whose native half has gone.
    ScriptObjectPtr terrainWrapper = ScriptObject::GetOrCreateWrapper(terrain);
    NativeObject::Destroy(&terrainData);
    // Clearing the pointer here, and the list below, keeps TearDown from destroying the same
    // objects a second time.
    data = nullptr;
    NativeObject::Destroy(terrain);
    made.clear();
    std::string expected;
    // CallsOnDestroyed writes one exception name and a space for each of its 12 calls. A call
    // added there needs this count raised.
    for (int i = 0; i < 12; ++i)
        expected += "NullReferenceException ";
    EXPECT_EQ(RunText("CallsOnDestroyed", {dataWrapper, terrainWrapper}), expected);
}

TEST_F(TerrainBindingsMonoTest, ATreeHasWindDataWhileItsWindDataIsLoaded)
{
    auto* tree = static_cast<TreeComponent*>(ProduceObject(&TreeComponent::typeRecord, 0, Label50, CreateMode::Normal));
    // Kept out of made because the case destroys it halfway through.
    NativeObject* wind = ProduceObject(&WindData::typeRecord, 0, Label50, CreateMode::Normal);
    made.push_back(tree);
    ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(tree);
    EXPECT_EQ(RunText("WindData", {wrapper}), "False");
    tree->windData.instanceId = wind->GetInstanceId();
    EXPECT_EQ(RunText("WindData", {wrapper}), "True");
    // The tree still holds the instance id after this, yet the answer turns False: the id is
    // looked up at the time of the call, and a stale one counts as no wind data.
    NativeObject::Destroy(wind);
    EXPECT_EQ(RunText("WindData", {wrapper}), "False");
    NativeObject::Destroy(tree);
    made.clear();
    EXPECT_EQ(RunText("WindData", {wrapper}), "NullReferenceException");
}

TEST_F(TerrainBindingsMonoTest, TheClassCacheIsBuiltAgainAfterTheAssembliesReload)
{
    BuildData();
    RunText("TreeEdits");
    ASSERT_TRUE(TerrainScriptClassCache::IsBuilt());
    // Looked up directly by name, so the cached class is compared with an independent answer.
    const ScriptClassPtr treeInstance =
        ScriptCore::FindClass(ScriptCore::CoreAssemblyName, "Engine.Core", TerrainScriptClassCache::TreeInstanceClassName);
    EXPECT_EQ(TerrainScriptClassCache::Get().treeInstanceClass, treeInstance);

    // What a reload runs: every cache dropped before it, built again after the load.
    DropClassCaches(core->CommonClasses());
    // Get is used again only after the rebuild, once IsBuilt answers true.
    EXPECT_FALSE(TerrainScriptClassCache::IsBuilt());
    core->BuildCommonClasses();
    ASSERT_TRUE(TerrainScriptClassCache::IsBuilt());
    const TerrainScriptClassCache& rebuilt = TerrainScriptClassCache::Get();
    // The assemblies themselves stay loaded here, so the rebuilt cache must find the same class
    // that was looked up before the drop.
    EXPECT_EQ(rebuilt.treeInstanceClass, treeInstance);
    EXPECT_EQ(rebuilt.terrainClass,
              ScriptCore::FindClass(ScriptCore::CoreAssemblyName, "Engine.Core", TerrainScriptClassCache::TerrainClassName));
    EXPECT_NE(rebuilt.detailPrototypeClass, nullptr);
    EXPECT_NE(rebuilt.splatPrototypeClass, nullptr);
    EXPECT_NE(rebuilt.treePrototypeClass, nullptr);
}
