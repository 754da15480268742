// Assembly loading of the script core: the two passes over the assembly names, the class-cache
// rebuild and the data-path call that follow every load.
#include "scripting/script_assembly_loading.h"

#include <string>

#include "core/containers/dynamic_array.h"
#include "core/containers/dynamic_bit_array.h"
#include "core/log/log.h"
#include "core/log/report.h"
#include "core/startup/global_callbacks.h"
#include "core/text/path_utilities.h"
#include "core/threads/performance_counter.h"
#include "files/file_system.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/object_queries.h"
#include "objects/script_class_slots.h"
#include "objects/type_registry.h"
#include "runtime/background_job_worker.h"
#include "scripting/behaviour.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"
#include "scripting/script_runtime_start.h"

namespace {

// Set by the first pass, read by the timing line at the end of the load.
int64_t loadStartTicks = 0;

const ScriptRuntimeApi& Api()
{
    return GetScriptRuntimeApi();
}

// The script asset class; with the script behaviours (ScriptBehaviourClassId) the classes whose
// live objects hold class info bindings that a load cannot keep.
constexpr int32_t ScriptAssetClassId = 115;

// Every live object's script wrapper goes: the classes it was made of are about to be dropped.
void DetachAllWrappers()
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    if (map == nullptr)
        return;
    DynamicArray<NativeObject*> holders(Label68);
    for (const auto& entry : map->Entries())
        if (entry.second != nullptr && entry.second->GetScriptWrapper() != nullptr)
            holders.PushBack(entry.second);
    for (uint32_t index = 0; index < holders.Size(); ++index)
        holders[index]->SetScriptWrapper(nullptr);
}

// Every script behaviour drops its instance and its class info binding: the classes go next.
void ReleaseBehaviourScripts()
{
    DynamicArray<int32_t> ids(Label68);
    FindObjectIdsOfType(Behaviour::typeRecord, ids, false);
    for (uint32_t index = 0; index < ids.Size(); ++index)
        if (Behaviour* behaviour = Behaviour::Cast(ObjectRef::Dereference(ids[index])))
            behaviour->ReleaseScript();
}

uint32_t CountLiveScriptObjects()
{
    DynamicArray<int32_t> ids(Label68);
    for (const int32_t classId : {ScriptBehaviourClassId, ScriptAssetClassId})
        if (const TypeRecord* record = TypeRegistry::FindByPersistentID(classId))
            FindObjectIdsOfType(*record, ids, false);
    return ids.Size();
}

}  // namespace

CoreString ScriptAssemblyPath(std::string_view name)
{
    return PathJoin(ScriptAssemblyLoading::AssemblyFolder, name);
}

int32_t ScriptCore::LoadEntry(int32_t)
{
    return LoadAssemblies();
}

int32_t ScriptCore::LoadAssemblies()
{
    if (!LoadCoreAssembly())
        return ScriptAssemblyLoading::CoreAssemblyFailed;

    // Selection sets live under label 5.
    DynamicBitArray selection(LabelCoreRecords);
    selection.Resize(static_cast<uint32_t>(assemblyNames.size()), false);
    if (!assemblyNames.empty())
        selection.BitAt(CoreAssemblyIndex) = true;
    // A user assembly without its file is neither attempted nor reported.
    for (uint32_t index = FirstUserAssemblyIndex; index < assemblyNames.size(); ++index)
        selection.BitAt(index) = FileSystem::IsFile(ScriptAssemblyPath(assemblyNames[index]).c_str());
    const bool userFailed = !LoadSelected(selection);

    RebuildClassCaches();
    RebuildNativeClassIndex();

    if (CountLiveScriptObjects() > 0)
        ReportAt("Script objects are alive after the script assemblies were loaded", ReportMode::Error,
                 GetInstanceId());
    GlobalCallbacks::Get().Invoke<GlobalList::AssembliesLoaded>();

    const double seconds =
        double(ReadPerformanceCounter() - loadStartTicks) * (1.0 / double(PerformanceCounterFrequency));
    LogInfo("Script assemblies loaded in %.6f seconds", seconds);
    return userFailed ? ScriptAssemblyLoading::UserAssemblyFailed : ScriptAssemblyLoading::Loaded;
}

bool ScriptCore::LoadCoreAssembly()
{
    LogInfo("Loading the script assemblies");
    // No job may touch a script object while the classes are dropped.
    if (BackgroundJobWorker* worker = FindBackgroundJobWorker(); worker != nullptr && worker->HasWork())
        worker->Flush();
    loadStartTicks = ReadPerformanceCounter();
    Log::CallAssemblyLoadHook(GetInstanceId());
    if (!images.empty())
        ReportAt("The script assemblies are loaded already; loading them again", ReportMode::Error, GetInstanceId());

    ReleaseBehaviourScripts();
    DetachAllWrappers();
    DropClassCaches(commonClasses);
    for (ScriptImagePtr& image : images)
        image = nullptr;

    const ScriptRuntimeApi& api = Api();
    api.SetPathCheckHook(&ScriptPathCheck);
    api.BeforeCoreLoad1(0);
    api.BeforeCoreLoad2(0);
    api.BeforeCoreLoad3(0);

    DynamicBitArray coreOnly(LabelCoreRecords);
    coreOnly.Resize(2, false);
    coreOnly.BitAt(CoreAssemblyIndex) = true;
    const bool loaded = LoadSelected(coreOnly);
    // The collection that follows every core load.
    api.Collect(api.OldestGeneration());

    if (!loaded) {
        for (int32_t index : {CoreAssemblyIndex, SecondAssemblyIndex})
            if (size_t(index) < images.size())
                images[size_t(index)] = nullptr;
        ClearNativeClassIndex();
        commonClasses.Clear();
        return false;
    }
    return true;
}

bool ScriptCore::LoadSelected(const DynamicBitArray& selection)
{
    bool failed = false;
    bool coreLoading = false;
    for (uint32_t index = 0; index < assemblyNames.size(); ++index) {
        if (!selection[index]) {
            if (index < images.size())
                images[index] = nullptr;
            continue;
        }
        if (images.size() < size_t(index) + 1)
            images.resize(size_t(index) + 1, nullptr);
        if (int32_t(index) <= SecondAssemblyIndex) {
            if (images[index] != nullptr)
                continue;
            coreLoading = true;
        }
        images[index] = nullptr;
        const CoreString path = ScriptAssemblyPath(assemblyNames[index]);
        if (ScriptAssemblyPtr assembly = OpenAssemblyFile(path.c_str()))
            images[index] = Api().AssemblyImage(assembly);
        if (images[index] == nullptr) {
            const std::string message = std::string(ScriptAssemblyLoading::LoadFailedText) + path.c_str() +
                                        ScriptAssemblyLoading::LoadFailedEnd;
            ReportAt(message.c_str(), ScriptAssemblyLoading::LoadFailedMode, GetInstanceId());
            failed = true;
        }
    }
    if (coreLoading && !images.empty() && images[CoreAssemblyIndex] != nullptr) {
        ScriptInvocation initialise(ScriptCore::FindMethod(CoreAssemblyName, ScriptAssemblyLoading::InitialiseNamespace,
                                                           ScriptAssemblyLoading::InitialiseClass,
                                                           ScriptAssemblyLoading::InitialiseMethod));
        if (!initialise.method.IsEmpty()) {
            ScriptObjectPtr exception = nullptr;
            initialise.Invoke(&exception);
        }
    }
    return !failed;
}

ScriptAssemblyPtr ScriptCore::OpenAssemblyFile(const char* path)
{
    const CoreString absolute = PathToAbsolute(path);
    // The engine checks every path itself, whatever its runtime adapter asks.
    if (ScriptPathCheck(absolute.c_str()) == 0)
        return nullptr;
    // Files above FileSystem::ReadAllBytesMaxSize are not read.
    CoreString bytes;
    if (!FileSystem::ReadAllBytes(bytes, absolute.c_str()))
        return nullptr;
    const ScriptRuntimeApi& api = Api();
    int32_t status = 0;
    ScriptImagePtr image = api.OpenImageFromData(bytes.data(), uint32_t(bytes.size()), 1, &status, 0, path);
    if (status != 0 || image == nullptr) {
        if (image != nullptr)
            api.CloseImage(image);
        LogInfo("Script assembly %s is not an image the runtime opens (status %d)", path, status);
        return nullptr;
    }
    LogInfo("Loading the script assembly %s", absolute.c_str());
    status = 0;
    ScriptAssemblyPtr assembly = api.LoadAssemblyFromImage(image, absolute.c_str(), &status, 0);
    api.CloseImage(image);
    if (status != 0 || assembly == nullptr) {
        LogInfo("Script assembly %s did not load (status %d)", path, status);
        return nullptr;
    }
    return assembly;
}

void ScriptCore::RebuildClassCaches()
{
    // Without the core assembly (no assembly names at all) every cache would only report its
    // classes missing: they stay dropped, as after a failed core load.
    if (images.empty() || images[CoreAssemblyIndex] == nullptr)
        return;
    BuildCommonClasses();
    const ScriptMethodHandle dataPath = CoreClasses().DataPathMethod();
    if (dataPath.IsEmpty())
        return;
    // Linux keeps '/' in the folder the scripts are told.
    CoreString folder = FileSystem::GetDataFolder();
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    ScriptInvocation invocation(dataPath);
    invocation.PushString(folder.c_str());
    ScriptObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}
