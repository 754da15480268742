// The networked sample's data writer: writes a data folder that two players play over
// 127.0.0.1, a server and a client, into the folder given as its argument. Its global managers
// name the core script assembly, the sample's user assembly (for its transport messenger) and
// the networked sample's own, and the network manager lists one prefab: a cube in the folder's
// asset file whose network view observes the cube's transform. The first scene holds one
// session entity with a scene network view, the session behaviour (whose stored field names the
// same prefab, so that the client can instantiate it) and the transport messenger, after the
// scene's preload data.
// Scene objects cannot be reached from other files (a scene loads as new objects), so the
// prefab lives in an asset file that the managers and the scene both list as an external.
// Build tooling, like the sample writer: the engine itself never writes object files.

#include <cstdio>
#include <cstring>
#include <string>

#include "core/hash/hash128.h"
#include "files/file_system.h"
#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/network_view.h"
#include "objects/build_configuration.h"
#include "objects/entity.h"
#include "runtime/application_lifecycle.h"
#include "runtime/engine_sequence.h"
#include "runtime/preload_data.h"
#include "scripting/script_core.h"
#include "serialize/object_store.h"
#include "shell/application_shell.h"
#include "tools/sample_file.h"

namespace {

// The global managers stored, each at local id slot + 1: those of the sample, the network
// manager (slot 13) among them.
constexpr int32_t ManagerSlots[] = {0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 14, 19};
// The core assembly, the never-loaded second engine assembly (no file), the sample's user
// assembly and the networked sample's.
constexpr const char* AssemblyNames[] = {ScriptCore::CoreAssemblyName, "", "SampleGame.dll", "NetworkSample.dll"};
constexpr const char* SampleAssembly = "SampleGame.dll";
constexpr const char* NetworkAssembly = "NetworkSample.dll";
constexpr const char* NetworkNamespace = "NetworkSample";
constexpr const char* ScenePath = "Assets/network.scene";
// The scene's data file, as the build configuration names the scene of build index 0.
constexpr const char* SceneFile = "level0";
constexpr const char* AssetFile = "sharedassets0.assets";
// The null device only: the players of the test draw nothing.
constexpr int32_t NullGraphicsApi = 4;
constexpr int64_t PreloadLocalId = 1;
// The prefab's key in the network manager's table.
constexpr const char* CubeKeyText = "6e6574776f726b2063756265206b6579";

namespace CubeId {
constexpr int64_t Entity = 1;
constexpr int64_t Transform = 2;
constexpr int64_t View = 3;
constexpr int64_t ScriptAsset = 4;
constexpr int64_t Behaviour = 5;
}  // namespace CubeId

// The scene's objects after its preload data, which the scene loader reads as local id 1.
namespace SessionId {
constexpr int64_t Preload = 1;
constexpr int64_t Entity = 2;
constexpr int64_t Transform = 3;
constexpr int64_t View = 4;
constexpr int64_t ScriptAsset = 5;
constexpr int64_t Behaviour = 6;
constexpr int64_t MessengerAsset = 7;
constexpr int64_t MessengerBehaviour = 8;
}  // namespace SessionId
// The scene view through which the client calls the server's session.
constexpr int32_t SessionViewNumber = 1;

// The session behaviour's one script field: the prefab it instantiates.
struct SessionFields {
    static constexpr const char* EntityReferenceType = "ObjectRef<$Entity>";

    ObjectRef cube;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Ref("cube", EntityReferenceType, cube);
    }
};

// The prefab: a cube whose view sends its transform delta-compressed and whose behaviour hears
// the instantiation and reports the positions that arrive.
Entity* MakeCube(SampleFile& assets)
{
    Entity* cube = MakeEntityWithTransform(assets, CubeId::Entity, CubeId::Transform);
    cube->SetName("cube");
    auto* view = static_cast<NetworkView*>(assets.Make(NetworkView::typeRecord, CubeId::View));
    view->SetStateSynchronization(static_cast<int32_t>(NetworkView::StateSynchronization::ReliableDeltaCompressed));
    view->SetObserved(ObjectRef{cube->GetTransform()->GetInstanceId()});
    cube->AddComponentInternal(view);
    AddScriptedBehaviour(assets, *cube, CubeId::ScriptAsset, CubeId::Behaviour,
                         ScriptedClass{NetworkAssembly, NetworkNamespace, "NetCube"});
    return cube;
}

// The scene's preload data lists the prefab's objects: a scene's own references to other files
// are read without loading what they name, so the prefab must be in memory before them.
void MakeSession(SampleFile& scene, const Entity& cube, const SampleFile& assets)
{
    auto* preload = static_cast<PreloadData*>(scene.Make(PreloadData::typeRecord, SessionId::Preload));
    for (NativeObject* object : assets.Objects())
        preload->Assets().PushBack(ObjectRef{object->GetInstanceId()});
    Entity* session = MakeEntityWithTransform(scene, SessionId::Entity, SessionId::Transform);
    session->SetName("session");
    auto* view = static_cast<NetworkView*>(scene.Make(NetworkView::typeRecord, SessionId::View));
    view->SetStateSynchronization(static_cast<int32_t>(NetworkView::StateSynchronization::Off));
    view->SetViewId(NetworkViewId{0, SessionViewNumber, 1});
    session->AddComponentInternal(view);
    AddScriptedBehaviour(scene, *session, SessionId::ScriptAsset, SessionId::Behaviour,
                         ScriptedClass{NetworkAssembly, NetworkNamespace, "NetSession"});
    SessionFields fields;
    fields.cube = ObjectRef{cube.GetInstanceId()};
    scene.StoreScriptFields(fields);
    AddScriptedBehaviour(scene, *session, SessionId::MessengerAsset, SessionId::MessengerBehaviour,
                         ScriptedClass{SampleAssembly, "Sample", "NetMessenger"});
}

bool MakeManagers(SampleFile& managers, const Entity& cube)
{
    for (const int32_t slot : ManagerSlots) {
        NativeObject* manager = managers.MakeManager(slot);
        if (manager == nullptr)
            return false;
        if (slot == BuildConfiguration::Slot) {
            auto* configuration = static_cast<BuildConfiguration*>(manager);
            configuration->scenePaths.push_back(ScenePath);
            configuration->graphicsApis.PushBack(NullGraphicsApi);
        }
        if (slot == ScriptCore::GlobalManagerSlot) {
            ScriptCore::AssemblyNames names;
            for (const char* name : AssemblyNames)
                names.emplace_back(name);
            static_cast<ScriptCore*>(manager)->SetAssemblyNames(std::move(names));
        }
        if (slot == NetworkManager::GlobalManagerSlot) {
            static_cast<NetworkManager*>(manager)->AddPrefabKey(
                Hash128::FromHexString(CubeKeyText, std::strlen(CubeKeyText)), ObjectRef{cube.GetInstanceId()});
        }
    }
    return true;
}

bool WriteNetworkSample(const std::string& folder)
{
    SampleFile assets(AssetFile);
    const Entity* cube = MakeCube(assets);

    SampleFile managers(DataFolderNames::GlobalManagersFile);
    managers.AddExternal(AssetFile);
    if (!MakeManagers(managers, *cube))
        return false;

    SampleFile startup(DataFolderNames::SecondStartupFile);
    startup.Make(PreloadData::typeRecord, PreloadLocalId);

    SampleFile scene(SceneFile);
    scene.AddExternal(AssetFile);
    MakeSession(scene, *cube, assets);

    return assets.Write(folder) && managers.Write(folder) && startup.Write(folder) && scene.Write(folder);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: network_sample_writer OUTPUT_FOLDER\n");
        return 2;
    }
    InstallShell();
    RuntimeStartup();
    FileSystem::EnsureDirectory(argv[1], true);
    ObjectStore::Create();
    EngineCoreInit();
    const bool written = WriteNetworkSample(argv[1]);
    EngineShutdown();
    ObjectStore::Destroy();
    FinalTeardown();
    return written ? 0 : 1;
}
