// Fuzz target of the navigation classes' readers: the area settings, the scene's navigation
// settings, the agent, the obstacle and the off-mesh link, each read by the native or the
// byte-swapped stream read or by name against the class's own field tree, then checked and
// added to and removed from the navigation manager, which holds no data.
//
// Input: one byte of options, then the object's data, read over exactly its range from a
// buffer of exactly its size. (options >> 4) & 3 picks a component (1 obstacle, 2 off-mesh
// link, else (options & 3) % 3 picks the class: area settings, scene settings, agent);
// ((options >> 2) & 3) % 3 the context (native, swapped, by name); bit 0x80 takes by-name
// data as stored in the other byte order. By name, bit 0x40 reads an obstacle against the tree
// of its version 1 (radius and height) and bit 0x01 with it the tree of version 2 (shape and
// sizes). Components are read into the component of an active entity without its owner
// reference, as copies between objects are, while the world plays.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "core/startup/global_run_flag.h"
#include "fuzz/object_read_fuzz.h"
#include "modules/navigation/nav_agent.h"
#include "modules/navigation/nav_area_settings.h"
#include "modules/navigation/nav_mesh_data.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "modules/navigation/nav_obstacle.h"
#include "modules/navigation/navigation_module.h"
#include "modules/navigation/off_mesh_link.h"
#include "modules/navigation/scene_nav_settings.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_destruction.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/field_tree_visitor.h"
#include "serialize/transfer_flags.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;
constexpr uint32_t CopyFlags = FieldList::CopyingBetweenObjects;
constexpr int32_t SceneHandle = 3;

bool QuietPrint(int32_t, const char*, va_list) { return false; }
void IgnoreReport(const char*, int32_t, const char*, int32_t, uint32_t, int32_t, uint32_t, uint32_t) {}

const TypeRecord* const Classes[] = {&NavAreaSettings::typeRecord, &SceneNavSettings::typeRecord,
                                     &NavAgent::typeRecord, &NavObstacle::typeRecord, &OffMeshLink::typeRecord};
constexpr uint32_t ClassCount = sizeof(Classes) / sizeof(Classes[0]);

// Once per process: the object model with the core classes and the module's, whose class
// callbacks make the manager, the class transfers and the message matrix.
void StartOnce()
{
    static const bool started = [] {
        Log::SetPrintHook(&QuietPrint);
        Log::SetReportHook(&IgnoreReport);
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        NavigationModule::RegisterClasses();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        NavigationModule::RegisterTransfers();
        TypeRegistry::RunPostInitialise();
        MessageTable::Get().BuildMatrix();
        SetGlobalFlag(true);
        return true;
    }();
    (void)started;
}

// The class's stored tree, built once from a fresh object of it.
FieldTree& TreeOf(uint32_t index, NativeObject& object)
{
    static FieldTree* trees[ClassCount] = {};
    if (trees[index] == nullptr) {
        trees[index] = new FieldTree(LabelTempThread);
        FieldTree::BuildForObject(object, *trees[index], CopyFlags);
    }
    return *trees[index];
}

// The older obstacle layouts, as their data was stored.
struct RadiusObstacleLayout {
    float radius = 0.0f;
    float height = 0.0f;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(NavObstacle::LastVersionWithRadius);
        visitor.UInt8(EnabledComponent::EnabledFieldName, enabled);
        visitor.Align();
        visitor.Float("radius", radius);
        visitor.Float("height", height);
    }
    uint8_t enabled = 1;
};
struct SizeObstacleLayout {
    int32_t shape = 0;
    Vector3f size;
    Vector3f center;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(NavObstacle::LastVersionWithSizes);
        visitor.UInt8(EnabledComponent::EnabledFieldName, enabled);
        visitor.Align();
        visitor.Int32("shape", shape);
        visitor.Record("size", size);
        visitor.Record("center", center);
    }
    uint8_t enabled = 1;
};

template <class Layout>
FieldTree& LegacyTree()
{
    static FieldTree* tree = [] {
        auto* built = new FieldTree(LabelTempThread);
        Layout layout;
        FieldTreeBuilder builder(*built, 0, &layout, sizeof(Layout));
        builder.BeginField(CommonString::Root, "NavObstacle", &layout, 0);
        FieldVisitors::FieldTreeVisitor<FieldTreeBuilder> visitor{builder};
        layout.Fields(visitor);
        builder.EndField();
        return built;
    }();
    return *tree;
}

void Read(NativeObject& object, uint32_t index, uint8_t options, const uint8_t* data, size_t size)
{
    const uint32_t context = ((options >> 2) & 3u) % 3u;
    FieldTree* tree = nullptr;
    if (context == 2) {
        const bool legacy = Classes[index] == &NavObstacle::typeRecord && (options & 0x40) != 0;
        tree = !legacy                ? &TreeOf(index, object)
               : (options & 1) != 0 ? &LegacyTree<SizeObstacleLayout>()
                                    : &LegacyTree<RadiusObstacleLayout>();
    }
    ReadObjectFromFuzzInput(object, static_cast<FuzzReadContext>(context), tree, (options & 0x80) != 0, data, size,
                            CopyFlags);
}

void UseObstacle(NavObstacle& obstacle)
{
    obstacle.CheckConsistency();
    NavMeshManager* manager = GetNavMeshManager();
    manager->UpdateObstacles(0.1f);
    CarveShape shape;
    if (obstacle.GetCarveShape(shape) && !(shape.bounds.min.x <= shape.bounds.max.x))
        __builtin_trap();
    obstacle.SetShape(obstacle.GetShape() == NavObstacle::Box ? NavObstacle::Capsule : NavObstacle::Box);
    manager->UpdateObstacles(0.1f);
}

void UseOffMeshLink(OffMeshLink& link)
{
    NavMeshManager* manager = GetNavMeshManager();
    manager->UpdateOffMeshLinks();
    link.SetArea(link.GetArea());
    link.SetCostOverride(link.GetCostOverride());
    // Without a mesh nothing is built, whatever the data says.
    if (link.GetLinkRef() != 0)
        __builtin_trap();
}

void UseAreaSettings(NavAreaSettings& areas)
{
    SetGlobalManager(NavAreaSettings::GlobalManagerSlot, &areas);
    for (uint32_t area = 0; area < NavAreaSettings::AreaCount; ++area) {
        const NavArea& entry = areas.GetArea(area);
        if (areas.GetAreaFromName(entry.name) > int32_t(area))
            __builtin_trap();
        areas.SetAreaCost(area, areas.GetAreaCost(area));
    }
    SetGlobalManager(NavAreaSettings::GlobalManagerSlot, nullptr);
}

void UseSceneSettings(SceneNavSettings& settings)
{
    NavMeshManager* manager = GetNavMeshManager();
    NativeObject* data = settings.navMeshData.Dereference();
    manager->AddSceneData(SceneHandle, data != nullptr && data->IsDerivedFrom(NavMeshData::typeRecord)
                                           ? static_cast<NavMeshData*>(data)
                                           : nullptr);
    manager->RemoveSceneData(SceneHandle);
    if (manager->GetPairings().Size() != 0 || manager->GetMesh() != nullptr)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    StartOnce();
    const uint8_t options = data[0];
    const uint32_t component = (options >> 4) & 3u;
    const uint32_t index = component == 1 ? 3u : component == 2 ? 4u : (options & 3u) % 3u;
    if (index >= 3) {
        const char* className = index == 3 ? "NavObstacle" : "OffMeshLink";
        Entity* entity = Entity::CreateWithComponents("read", {"Transform", className});
        auto* read = static_cast<EnabledComponent*>(entity->QueryComponentByTypeRange(*Classes[index]));
        if (read == nullptr)
            __builtin_trap();
        Read(*read, index, options, data + 1, size - 1);
        read->AfterRead();
        read->OnLoaded(LoadMode::AfterRead);
        if (index == 3)
            UseObstacle(*static_cast<NavObstacle*>(read));
        else
            UseOffMeshLink(*static_cast<OffMeshLink*>(read));
        DestroyObjectChecked(entity, false);
        if (GetNavMeshManager()->GetObstacleCount() != 0 || GetNavMeshManager()->GetOffMeshLinkCount() != 0)
            __builtin_trap();
        return 0;
    }
    if (Classes[index] != &NavAgent::typeRecord) {
        NativeObject* object = ProduceObject(Classes[index], 0, LabelCoreRecords, CreateMode::Normal);
        if (object == nullptr)
            __builtin_trap();
        object->Reset();
        Read(*object, index, options, data + 1, size - 1);
        object->AfterRead();
        object->OnLoaded(LoadMode::AfterRead);
        if (Classes[index] == &NavAreaSettings::typeRecord)
            UseAreaSettings(*static_cast<NavAreaSettings*>(object));
        else
            UseSceneSettings(*static_cast<SceneNavSettings*>(object));
        NativeObject::Destroy(object);
        return 0;
    }
    Entity* entity = Entity::CreateWithComponents("read", {"Transform", "NavAgent"});
    auto* agent = static_cast<NavAgent*>(entity->QueryComponentByTypeRange(NavAgent::typeRecord));
    if (agent == nullptr || agent->GetManagerIndex() == -1)
        __builtin_trap();
    Read(*agent, index, options, data + 1, size - 1);
    agent->AfterRead();
    agent->OnLoaded(LoadMode::AfterRead);
    agent->CheckConsistency();
    // A checked speed is never NaN: the crowd would integrate it.
    if (!(agent->GetSpeed() >= 0.0f) || !(agent->GetRadius() > 0.0f) || !(agent->GetHeight() > 0.0f))
        __builtin_trap();
    agent->RemoveFromManager();
    agent->AddToManager();
    DestroyObjectChecked(entity, false);
    if (GetNavMeshManager()->GetAgentCount() != 0)
        __builtin_trap();
    return 0;
}
