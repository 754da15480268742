// The navigation script calls on the fake runtime, through their registered addresses: the five
// tables and their counts, a destroyed component raising from every instance entry, null path
// arguments, corner reads into short and missing arrays, the obstacle's size, an end transform
// set to itself, the link lookup by owner, the path object's destroy, and the class cache
// across a reload.

#include "modules/navigation/bindings/navigation_bindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/bindings/navigation_script_classes.h"
#include "modules/navigation/nav_agent.h"
#include "modules/navigation/nav_area_settings.h"
#include "modules/navigation/nav_mesh_data.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "modules/navigation/nav_obstacle.h"
#include "modules/navigation/navigation_module.h"
#include "modules/navigation/off_mesh_link.h"
#include "core/startup/global_run_flag.h"
#include "objects/object_destruction.h"
#include "runtime/frame_hook_table.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_class_cache.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// Calls the navigation entries by their registered names, as a script would, and checks the native
// state and the exception that a call leaves behind. SetUp declares the script classes first, then
// puts the area settings in their global slot and registers the tables; tests add components to
// entities and reach them through their script wrappers. Paths are script objects whose native
// part is made by Initialise, so NewPath records them and TearDown destroys them through the same
// bindings. Tests that need a walkable surface call LoadFloor first, and those with agents do so
// before adding the component.
constexpr const char* Agent = "Engine.Core.NavAgent::";
constexpr const char* Path = "Engine.Core.NavPath::";
constexpr const char* Link = "Engine.Core.OffMeshLink::";
constexpr const char* Statics = "Engine.Core.Navigation::";

// Returns a temporary string. It lives to the end of the full expression, so passing its c_str()
// straight into Call is valid, but keeping that pointer for a later statement is not.
std::string Name(const char* group, const char* call) { return std::string(group) + call; }

// The entries of a table before its end mark.
std::vector<NativeCallBinding> Named(std::span<const NativeCallBinding> table)
{
    std::vector<NativeCallBinding> named;
    for (const NativeCallBinding& entry : table) {
        // The end mark is an entry with a null name. Stopping there keeps it out of the counts and
        // keeps the tests from calling it.
        if (entry.Name() == nullptr)
            break;
        named.push_back(entry);
    }
    return named;
}

class NavigationBindingsTest : public BindingTest {
protected:
    void RegisterMoreClasses() override { NavigationModule::RegisterClasses(); }
    void SetUp() override
    {
        BindingTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it must be looked
        // for here before its classes are used.
        if (HasFatalFailure())
            return;
        agentClass = EngineClass("NavAgent", behaviour);
        obstacleClass = EngineClass("NavObstacle", behaviour);
        linkClass = EngineClass("OffMeshLink", behaviour);
        // Declared as a value type with the native size, because the tests read and write array
        // elements directly as Vector3f.
        EngineClass("Vector3f", nullptr, ScriptFakeClassDeclaration{.isValueType = true, .valueSize = sizeof(Vector3f)});
        triangulationClass = EngineClass("NavTriangulation", root);
        // The three fields hold object references, so the script array in one of them can be read
        // back as a single pointer.
        const ScriptTypePtr reference = ScriptFakeRuntime::TypeOf(root);
        for (const char* field : {"vertices", "indices", "areas"})
            fake.AddField(triangulationClass, field, reference);
        core->CommonClasses().ClassWordRef(9) = fake.CoreClass("Int32");
        // Follows the class declarations above, so that the index is rebuilt with them present.
        core->RebuildNativeClassIndex();
        // Drops what an earlier use may have cached; the next Get looks the classes up among those
        // just declared.
        NavigationScriptClassCache::Free();
        // The settings class's initialise callback made the manager at start-up.
        manager = GetNavMeshManager();
        ASSERT_NE(manager, nullptr);
        areas = static_cast<NavAreaSettings*>(ProduceObject(&NavAreaSettings::typeRecord, 0, Label68, CreateMode::Normal));
        areas->Reset();
        // The slot only points at the settings. The fixture keeps ownership, and TearDown empties
        // the slot before destroying them.
        SetGlobalManager(NavAreaSettings::GlobalManagerSlot, areas);
        registered = NavigationBindings::RegisterAll();
        // Reports made during set-up are dropped, so a test that counts reports sees only its own.
        reports.Clear();
    }
    void TearDown() override
    {
        NavigationScriptClassCache::Free();
        // Needs the bindings and the fake runtime, so it runs before the base TearDown. A path
        // that a test has already destroyed is harmless here, because a second Destroy does
        // nothing.
        for (ScriptObjectPtr path : paths)
            Call<void>(Name(Path, "Destroy").c_str(), path);
        // Emptied before the object goes, so that the global slot does not point at destroyed
        // settings.
        SetGlobalManager(NavAreaSettings::GlobalManagerSlot, nullptr);
        NativeObject::Destroy(areas);
        BindingTest::TearDown();
        // The hook table is reached through a global accessor and would carry these hooks into the
        // next test; the flag below is put back for the same reason.
        FrameHookTable::Get().SetHook(FrameHookSlot::NavigationUpdate, nullptr);
        FrameHookTable::Get().SetHook(FrameHookSlot::NavigationLateUpdate, nullptr);
        SetGlobalFlag(false);
    }

    // A loaded floor of two 10 x 10 tiles of unit quads.
    void LoadFloor()
    {
        auto* asset = static_cast<NavMeshData*>(ProduceObject(&NavMeshData::typeRecord, 0, Label68, CreateMode::Normal));
        asset->params = NavTileBuilder::Params();
        // Tiles 0 and 1 lie side by side along x, so the floor is 20 by 10 units. A path from x =
        // 1 to x = 15 therefore crosses the border between them.
        for (int32_t x = 0; x < 2; ++x) {
            const std::vector<uint8_t> bytes = NavTileBuilder::Build(NavTileBuilder::Grid(x, 0, 10.0f, 10));
            asset->tiles.emplace_back();
            // A failed assertion leaves only this helper; the calling test still goes on, without
            // a floor.
            ASSERT_TRUE(asset->tiles.back().Resize(static_cast<uint32_t>(bytes.size())));
            std::memcpy(asset->tiles.back().Data(), bytes.data(), bytes.size());
        }
        ASSERT_EQ(manager->LoadData(*asset), 1);
    }
    template <class T>
    T* Add(Entity* entity)
    {
        // The component is created by its registered type name, then fetched by type record, since
        // the typed pointer is what the tests work on.
        Entity::AddComponentsByName(entity, {T::typeRecord.name});
        return static_cast<T*>(entity->QueryComponentByTypeRange(T::typeRecord));
    }
    ScriptObjectPtr NewPath()
    {
        // A plain engine object serves as the path; Initialise gives it the native record that the
        // other path entries work on.
        ScriptObjectPtr path = fake.NewObject(engineObject);
        Call<void>(Name(Path, "Initialise").c_str(), path);
        paths.push_back(path);
        return path;
    }
    ScriptArrayPtr Vectors(uint32_t length)
    {
        // Finds the Vector3f class that SetUp declared, so this works only after SetUp has run.
        return ScriptArray::New(ScriptCore::FindClass(ScriptCore::CoreAssemblyName, "Engine.Core", "Vector3f"),
                                sizeof(Vector3f), length);
    }

    ScriptClassPtr agentClass = nullptr;
    ScriptClassPtr obstacleClass = nullptr;
    ScriptClassPtr linkClass = nullptr;
    ScriptClassPtr triangulationClass = nullptr;
    NavMeshManager* manager = nullptr;
    NavAreaSettings* areas = nullptr;
    uint32_t registered = 0;
    // Paths made by NewPath, kept for TearDown.
    std::vector<ScriptObjectPtr> paths;
};

}  // namespace

TEST_F(NavigationBindingsTest, TheFiveTablesRegisterEachOfTheirEntriesOnce)
{
    const std::vector<size_t> counts = {
        Named(NavigationBindings::StaticEntries()).size(), Named(NavigationBindings::PathEntries()).size(),
        Named(NavigationBindings::AgentEntries()).size(), Named(NavigationBindings::ObstacleEntries()).size(),
        Named(NavigationBindings::OffMeshLinkEntries()).size()};
    // In the order listed above: statics, paths, agents, obstacles, links. 19 + 6 + 69 + 21 + 19 =
    // 134, the total that RegisterAll returned. Adding an entry means changing both numbers.
    EXPECT_EQ(counts, (std::vector<size_t>{19, 6, 69, 21, 19}));
    EXPECT_EQ(registered, 134u);
    std::set<std::string> names;
    for (auto table : {NavigationBindings::StaticEntries(), NavigationBindings::PathEntries(),
                       NavigationBindings::AgentEntries(), NavigationBindings::ObstacleEntries(),
                       NavigationBindings::OffMeshLinkEntries()})
        for (const NativeCallBinding& entry : Named(table)) {
            // One set spans the five tables, so a name used twice fails whether the two entries
            // share a table or not.
            EXPECT_TRUE(names.insert(entry.Name()).second) << entry.Name();
            EXPECT_EQ(fake.FindInternalCall(entry.Name()), entry.Function()) << entry.Name();
        }
}

TEST_F(NavigationBindingsTest, EveryInstanceEntryOfADestroyedComponentRaisesAndChangesNothing)
{
    LoadFloor();
    SetGlobalFlag(true);
    struct Case {
        const char* what;
        std::span<const NativeCallBinding> table;
        const TypeRecord& type;
    };
    const Case cases[] = {
        {"agent", NavigationBindings::AgentEntries(), NavAgent::typeRecord},
        {"obstacle", NavigationBindings::ObstacleEntries(), NavObstacle::typeRecord},
        {"link", NavigationBindings::OffMeshLinkEntries(), OffMeshLink::typeRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entity* entity = Entity::CreateWithComponents(c.what, {"Transform"});
        // The position is set before the component is added, so that the component starts at a
        // point on the floor.
        entity->GetTransform()->SetPosition(Vector3f(5, 0, 5));
        Entity::AddComponentsByName(entity, {c.type.name});
        NativeObject* component = entity->QueryComponentByTypeRange(c.type);
        ASSERT_NE(component, nullptr);
        ScriptObjectPtr wrapper = WrapperOf(component);
        ASSERT_NE(wrapper, nullptr);
        // Destroys the whole entity while the script wrapper lives on, which leaves a wrapper with
        // no native object behind it.
        DestroyObjectChecked(entity, false);
        ASSERT_EQ(ScriptWrapper::NativeObjectOf(wrapper), nullptr);
        // Counted after the destruction, so a later difference can only come from the calls below.
        const int32_t agentsBefore = manager->GetAgentCount();
        const int32_t obstaclesBefore = manager->GetObstacleCount();
        const int32_t linksBefore = manager->GetOffMeshLinkCount();
        reports.Clear();

        // Every entry reads its receiver before any other argument, so one signature of
        // pointer words reaches each check; the arguments point at zeroed storage.
        alignas(16) uint8_t scratch[64] = {};
        ScriptObjectPtr path = NewPath();
        for (const NativeCallBinding& entry : Named(c.table)) {
            // This entry takes an instance id and no receiver, so a destroyed component means
            // nothing to it.
            if (std::string(entry.Name()) == Name(Link, "LinkFromOwner"))
                continue;
            using Any = void (*)(ScriptObjectPtr, void*, void*, void*);
            // CalculatePath checks its path argument before the receiver, so without a real path
            // it would raise the wrong kind of exception. The choice goes by the entry's name: a
            // new agent call that takes a path must have Path in its name to get one.
            const bool takesPath = std::string(entry.Name()).find("Path") != std::string::npos;
            reinterpret_cast<Any>(const_cast<void*>(entry.Function()))(wrapper, takesPath ? static_cast<void*>(path) : scratch, scratch,
                                                                      scratch);
            EXPECT_EQ(RaisedKind(), "NullReferenceException") << entry.Name();
        }
        EXPECT_EQ(manager->GetAgentCount(), agentsBefore);
        EXPECT_EQ(manager->GetObstacleCount(), obstaclesBefore);
        EXPECT_EQ(manager->GetOffMeshLinkCount(), linksBefore);
        EXPECT_EQ(reports.Count(), 0u);
    }
}

TEST_F(NavigationBindingsTest, ANullPathIsANullArgumentInEveryPathEntry)
{
    LoadFloor();
    SetGlobalFlag(true);
    Entity* entity = Entity::CreateWithComponents("agent", {"Transform"});
    entity->GetTransform()->SetPosition(Vector3f(5, 0, 5));
    ScriptObjectPtr agent = WrapperOf(Add<NavAgent>(entity));
    const Vector3f source(1, 0, 1);
    const Vector3f target(15, 0, 5);
    // The static call has no receiver, so the null path is the only thing it can object to.
    EXPECT_FALSE(Call<bool>(Name(Statics, "CalculatePathInternal").c_str(), &source, &target, -1, ScriptObjectPtr{}));
    EXPECT_EQ(RaisedKind(), "ArgumentNullException");
    EXPECT_FALSE(Call<bool>(Name(Agent, "CalculatePath").c_str(), agent, &target, ScriptObjectPtr{}));
    EXPECT_EQ(RaisedKind(), "ArgumentNullException");
    EXPECT_FALSE(Call<bool>(Name(Agent, "SetPath").c_str(), agent, ScriptObjectPtr{}));
    EXPECT_EQ(RaisedKind(), "ArgumentNullException");
    Call<void>(Name(Agent, "CopyPathTo").c_str(), agent, ScriptObjectPtr{});
    EXPECT_EQ(RaisedKind(), "ArgumentNullException");
    // The path is checked before the receiver.
    EXPECT_FALSE(Call<bool>(Name(Agent, "CalculatePath").c_str(), ScriptObjectPtr{}, &target, ScriptObjectPtr{}));
    // Both the receiver and the path are null here. The kind of the exception shows which was
    // looked at first: a receiver check would have raised NullReferenceException.
    EXPECT_EQ(RaisedKind(), "ArgumentNullException");

    // A real path object computes, and its corners come out through both reads.
    ScriptObjectPtr path = NewPath();
    // Source and target lie on different tiles, so a complete path also shows that the tiles are
    // joined.
    ASSERT_TRUE(Call<bool>(Name(Statics, "CalculatePathInternal").c_str(), &source, &target, -1, path));
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(Call<int32_t>(Name(Path, "GetStatus").c_str(), path), int32_t(NavPathStatus::Complete));
    ScriptArrayPtr corners = Call<ScriptArrayPtr>(Name(Path, "CalculateCorners").c_str(), path);
    ASSERT_NE(corners, nullptr);
    // The corners include both ends, so even a straight path has two: the first is the source and
    // the last the target.
    ASSERT_GE(ScriptArray::Length(corners), 2u);
    const auto* first = reinterpret_cast<const Vector3f*>(ScriptArray::ElementAddress(corners, 0, sizeof(Vector3f)));
    EXPECT_EQ(first[0], source);
    EXPECT_EQ(first[ScriptArray::Length(corners) - 1], target);
    EXPECT_TRUE(Call<bool>(Name(Agent, "CalculatePath").c_str(), agent, &target, path));
    EXPECT_EQ(Raised(), "");
}

TEST_F(NavigationBindingsTest, CornersIntoAShortOrMissingArrayAreNone)
{
    LoadFloor();
    ScriptObjectPtr path = NewPath();
    const Vector3f source(1, 0, 1);
    const Vector3f target(15, 0, 5);
    ASSERT_TRUE(Call<bool>(Name(Statics, "CalculatePathInternal").c_str(), &source, &target, -1, path));
    // The path runs straight over a flat floor and has two corners, so one slot is too few. The
    // result is 0 rather than a shortened list, and the marker value in the slot must survive.
    ScriptArrayPtr one = Vectors(1);
    auto* slot = reinterpret_cast<Vector3f*>(ScriptArray::ElementAddress(one, 0, sizeof(Vector3f)));
    *slot = Vector3f(7, 7, 7);
    EXPECT_EQ(Call<int32_t>(Name(Path, "GetCornersNonAlloc").c_str(), path, one), 0);
    EXPECT_EQ(*slot, Vector3f(7, 7, 7)) << "nothing written";
    // A missing array also gives 0 and, as the check of Raised below shows, no exception.
    EXPECT_EQ(Call<int32_t>(Name(Path, "GetCornersNonAlloc").c_str(), path, ScriptArrayPtr{}), 0);
    ScriptArrayPtr two = Vectors(2);
    EXPECT_EQ(Call<int32_t>(Name(Path, "GetCornersNonAlloc").c_str(), path, two), 2);
    EXPECT_EQ(Raised(), "");

    Call<void>(Name(Path, "ClearCorners").c_str(), path);
    // The same array took two corners a moment ago, so 0 now means that the path was emptied and
    // not that the space was short.
    EXPECT_EQ(Call<int32_t>(Name(Path, "GetCornersNonAlloc").c_str(), path, two), 0);
}

TEST_F(NavigationBindingsTest, ADestroyedPathHoldsNothingAndASecondDestroyIsQuiet)
{
    ScriptObjectPtr path = NewPath();
    // Initialise has stored a native record; without this check, the null word after Destroy would
    // prove nothing.
    ASSERT_NE(HandleStyle::RecordWord(path), nullptr);
    Call<void>(Name(Path, "Destroy").c_str(), path);
    EXPECT_EQ(HandleStyle::RecordWord(path), nullptr) << "the word is cleared";
    Call<void>(Name(Path, "Destroy").c_str(), path);
    EXPECT_EQ(Raised(), "");
    for (const char* call : {"GetStatus", "ClearCorners", "CalculateCorners"}) {
        Call<void>(Name(Path, call).c_str(), path);
        EXPECT_EQ(RaisedKind(), "NullReferenceException") << call;
    }
    // Kept out of the loop because it takes an array too. Four slots are plenty, so the 0 comes
    // from the missing record and not from a short array.
    EXPECT_EQ(Call<int32_t>(Name(Path, "GetCornersNonAlloc").c_str(), path, Vectors(4)), 0);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

TEST_F(NavigationBindingsTest, TheObstacleSizeIsTwiceItsExtents)
{
    Entity* entity = Entity::CreateWithComponents("obstacle", {"Transform"});
    NavObstacle* obstacle = Add<NavObstacle>(entity);
    ScriptObjectPtr wrapper = WrapperOf(obstacle);
    // Three different values, so that swapped axes show. The size (2, 4, 6) is stored as extents
    // (1, 2, 3); the radius read back is the x extent, 1, and the height twice the y extent, 4.
    const Vector3f size(2, 4, 6);
    Call<void>("Engine.Core.NavObstacle::SetSize", wrapper, &size);
    EXPECT_EQ(obstacle->GetExtents(), Vector3f(1, 2, 3));
    Vector3f read;
    Call<void>("Engine.Core.NavObstacle::GetSize", wrapper, &read);
    EXPECT_EQ(read, size);
    EXPECT_EQ(Call<float>("Engine.Core.NavObstacle::GetRadius", wrapper), 1.0f);
    EXPECT_EQ(Call<float>("Engine.Core.NavObstacle::GetHeight", wrapper), 4.0f);
}

TEST_F(NavigationBindingsTest, SettingTheCurrentStartTransformAgainChangesNothing)
{
    Entity* start = Entity::CreateWithComponents("start", {"Transform"});
    Entity* owner = Entity::CreateWithComponents("link", {"Transform"});
    OffMeshLink* link = Add<OffMeshLink>(owner);
    // With automatic updates a new end transform marks the link dirty.
    link->SetAutoUpdatePositions(true);
    ScriptObjectPtr wrapper = WrapperOf(link);
    ScriptObjectPtr startWrapper = WrapperOf(start->GetTransform());
    Call<void>(Name(Link, "SetStartTransform").c_str(), wrapper, startWrapper);
    ASSERT_EQ(link->GetStartTransform(), start->GetTransform());
    // Reading the transform back gives the very wrapper that was passed in, not a second one for
    // the same object.
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(Link, "GetStartTransform").c_str(), wrapper), startWrapper);
    // Clears the mark left by the first assignment; otherwise the check after the repeated one
    // could not tell a new mark from the old.
    link->FrameUpdate();
    ASSERT_FALSE(link->IsDirty());
    Call<void>(Name(Link, "SetStartTransform").c_str(), wrapper, startWrapper);
    EXPECT_FALSE(link->IsDirty()) << "the same transform again";
    // Null is a valid value that clears the end. It differs from the current transform, so the
    // link becomes dirty again.
    Call<void>(Name(Link, "SetStartTransform").c_str(), wrapper, ScriptObjectPtr{});
    EXPECT_EQ(link->GetStartTransform(), nullptr);
    EXPECT_TRUE(link->IsDirty());
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(Link, "GetStartTransform").c_str(), wrapper), nullptr);
}

TEST_F(NavigationBindingsTest, ALinkFromAnOwnerThatIsNoLinkIsNull)
{
    Entity* owner = Entity::CreateWithComponents("link", {"Transform"});
    OffMeshLink* link = Add<OffMeshLink>(owner);
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(Link, "LinkFromOwner").c_str(), link->GetInstanceId()), WrapperOf(link));
    // The id belongs to a live object of another type, so finding an object is not enough: it must
    // be a link.
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(Link, "LinkFromOwner").c_str(), owner->GetTransform()->GetInstanceId()),
              nullptr);
    // Zero and an id that no object is expected to have both give null without an exception.
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(Link, "LinkFromOwner").c_str(), 0), nullptr);
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(Link, "LinkFromOwner").c_str(), 987654), nullptr);
    EXPECT_EQ(Raised(), "");
}

TEST_F(NavigationBindingsTest, TheTriangulationClassIsFoundAgainAfterAReload)
{
    LoadFloor();
    ScriptObjectPtr result = Call<ScriptObjectPtr>(Name(Statics, "CalculateTriangulation").c_str());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(ScriptObject::Class(result), triangulationClass);
    ScriptFieldPtr vertices = ScriptClass::FieldByName(triangulationClass, "vertices");
    ScriptArrayPtr stored = nullptr;
    // The field's offset counts from the start of the script object; the bytes there are the
    // reference to the array, copied out as a pointer.
    std::memcpy(&stored, reinterpret_cast<char*>(result) + ScriptField::Offset(vertices), sizeof(stored));
    ASSERT_NE(stored, nullptr);
    EXPECT_GT(ScriptArray::Length(stored), 0u);

    // A reload drops every class cache and builds them again once the assemblies are back.
    ScriptClassCache::DropList().Invoke();
    EXPECT_EQ(NavigationScriptClassCache::Get().triangulationClass, triangulationClass)
        << "the first use after the drop builds the cache again";
    // The Get above has filled the cache again, so it is emptied once more to let the build
    // callbacks start from nothing.
    NavigationScriptClassCache::Free();
    ScriptClassCache::BuildList().Invoke();
    // Goes through the script entry again, to show that a call after the rebuild still makes an
    // object of the right class.
    ScriptObjectPtr again = Call<ScriptObjectPtr>(Name(Statics, "CalculateTriangulation").c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ScriptObject::Class(again), triangulationClass);
    EXPECT_EQ(Raised(), "");
}
