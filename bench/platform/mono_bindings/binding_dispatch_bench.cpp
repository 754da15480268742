// Native calls of the core binding files on Mono, each beside its baseline in the same binary:
// - 10M reads of an entity's active-in-hierarchy state from C# through the engine's native
//   call (its boundary and receiver check), beside the same loop over a bare native call the
//   benchmark registers that reads the same flag. Target: at most 1.15 times the bare loop, with
//   no generation-0 collection during the loop.
// - 1M component queries for the transform from C#, beside ScriptComponentQuery::GetFirst called
//   in a C++ loop on the same entity, whose transform's wrapper is cached. Target: at most 1.3
//   times the C++ loop.
// - 1M world-position reads of a transform four levels deep from C# through the transform's
//   native call, beside the same 1M Transform::GetPosition calls in a C++ loop. Target: at most
//   1.3 times the C++ loop.
// - 100k plain log lines from C# through the script log call into a memory sink (a print hook
//   that keeps the lines' length and prints nothing), beside 100k Report calls of the same
//   line and mode from C++ into the same sink. Target: at most 1.3 times the C++ loop.
// - 1000 assets loaded by name from an asset archive from C# through the archive's load call,
//   beside AssetArchive::LoadAsset called in a C++ loop with the same names and script type over
//   the same archive. The archive's assets are live entities, whose stored class the archive
//   reads from them as the object store would answer it for a file's objects, so both loops
//   time the name lookup, the type filter and the wrapper, not file reads. Target: at most 1.15
//   times the C++ loop.
// Mono starts once, for the whole binary.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/mono_bench_scripts.h"
#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/startup/module_callbacks.h"
#include "core/text/format_string.h"
#include "files/archive/archive_file_system.h"
#include "files/assets/asset_archive.h"
#include "files/file_classes.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_store_slots.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "platform/mono/mono_script_runtime.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "runtime/runtime_classes.h"
#include "scripting/core_binding_registration.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_component_query.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"
#include "scripting/script_wrapper.h"
#include "scripting/scripting_classes.h"
#include "tests/platform/mono/mono_test_runtime.h"

namespace {

constexpr int32_t ReadCount = 10000000;
constexpr int32_t QueryCount = 1000000;
constexpr int32_t PositionReadCount = 1000000;
constexpr int32_t LogLineCount = 100000;
// The script log call's line, file and mode for a plain line (kind 3).
constexpr const char* LogLineText = "a benchmark log line";
constexpr uint32_t ScriptPlainLogMode = 0x400u | 0x4000u;
// The deep transform's depth below the benchmark's entity.
constexpr int32_t DeepLevels = 4;
// The archive's assets: entities named asset0000 to asset0999, each under a path of its own.
constexpr int32_t ArchiveAssetCount = 1000;
constexpr const char* ArchiveAssetNameFormat = "asset%04d";
constexpr const char* ArchiveAssetPathFormat = "assets/asset%04d.prefab";

// What the object store answers for a file's objects, played by the live objects themselves.
void LiveTypeRecordsOfIds(const int32_t* ids, uint32_t count, DynamicArray<const TypeRecord*>& out)
{
    for (uint32_t index = 0; index < count; ++index) {
        NativeObject* object = ObjectRef::Dereference(ids[index]);
        out.PushBack(object != nullptr ? object->GetTypeRecord() : nullptr);
    }
}

// The baseline's native call: the same flag without boundary or receiver check.
int32_t IsActiveBare(ScriptObjectPtr wrapper)
{
    return static_cast<Entity*>(ScriptWrapper::NativeObjectOf(wrapper))->IsActive();
}

struct BindingScene {
    ScriptClassPtr loops = nullptr;
    Entity* entity = nullptr;
    Transform* deep = nullptr;
    ScriptObjectPtr transformType = nullptr;
    AssetArchive* archive = nullptr;
    std::vector<std::string> assetNames;
    ScriptClassPtr entityClass = nullptr;
    bool ready = false;
    const char* failure = "the script runtime did not start";

    BindingScene()
    {
        StartScriptingObjectSystem(&RegisterFileClasses);

        ScriptImagePtr user = StartMonoWithBenchAssembly("engine-binding-bench", "EngineBenchBindings.dll", failure);
        if (user == nullptr)
            return;
        const ScriptRuntimeApi& api = GetScriptRuntimeApi();
        ScriptCore::Get()->RebuildNativeClassIndex();
        for (CoreBindingRegistration registration : CoreBindingRegistrationTable())
            registration();
        ScriptApi::RegisterInternalCall("EngineBench.Bindings.Loops::IsActiveBare",
                                        reinterpret_cast<const void*>(&IsActiveBare));

        loops = api.FindClass(user, "EngineBench.Bindings", "Loops");
        entity = Entity::CreateWithComponents("Bench", {"Transform"});
        ScriptClassPtr transformClass = ScriptCore::Get()->ScriptClassOfNative(Transform::typeRecord);
        failure = "the loops class, the entity or the transform's script class is missing";
        if (loops == nullptr || entity == nullptr || transformClass == nullptr)
            return;
        transformType = ScriptClass::TypeObject(transformClass);
        deep = entity->GetTransform();
        for (int32_t level = 0; level < DeepLevels; ++level) {
            Transform* below = Entity::CreateWithComponents("Level", {"Transform"})->GetTransform();
            Transform::SetParent(below, deep, 0);
            below->SetLocalPosition(Vector3f(1.0f, 0.5f, -0.25f));
            deep = below;
        }
        ScriptObjectPtr exception = nullptr;
        ScriptInvocation setDeep(ScriptClass::FindMethodAny(loops, "SetDeepTransform"));
        setDeep.PushObject(ScriptObject::GetOrCreateWrapper(deep));
        setDeep.Invoke(&exception);
        ScriptInvocation set(ScriptClass::FindMethodAny(loops, "SetTarget"));
        set.PushObject(ScriptObject::GetOrCreateWrapper(entity));
        if (exception == nullptr)
            set.Invoke(&exception);
        MakeArchive();
        ScriptInvocation setArchive(ScriptClass::FindMethodAny(loops, "SetArchive"));
        setArchive.PushObject(ScriptObject::GetOrCreateWrapper(archive));
        setArchive.PushInt(ArchiveAssetCount);
        if (exception == nullptr)
            setArchive.Invoke(&exception);
        entityClass = ScriptCore::Get()->ScriptClassOfNative(Entity::typeRecord);
        // The transform's wrapper is made once, as the script's first query would make it.
        failure = "the target or the archive could not be set, or the first query failed";
        ready = exception == nullptr && entityClass != nullptr &&
                ScriptComponentQuery::GetFirst(entity, transformType) != nullptr;
    }

    // A loaded archive (its storage attached) of ArchiveAssetCount entities under their paths.
    void MakeArchive()
    {
        GetObjectStoreSlots().TypeRecordsOfIds = &LiveTypeRecordsOfIds;
        archive = static_cast<AssetArchive*>(ProduceObject(&AssetArchive::typeRecord, 0, Label50, CreateMode::Normal));
        archive->SetArchiveName("bench");
        for (int32_t index = 0; index < ArchiveAssetCount; ++index) {
            Entity* asset = Entity::CreateWithComponents(FormatString(ArchiveAssetNameFormat, index).c_str(), {"Transform"});
            archive->Entries().emplace(CoreString(FormatString(ArchiveAssetPathFormat, index).c_str()),
                                       AssetArchiveEntry{0, 0, ObjectRef{asset->GetInstanceId()}});
            assetNames.push_back(FormatString(ArchiveAssetNameFormat, index).c_str());
        }
        archive->RebuildLookups();
        archive->AttachStorage(NewLabelled<ArchiveFileSystem>(Label54));
    }

    // The loop's answer; -2 when it raised.
    int32_t RunLoop(const char* name, int32_t count)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(loops, name));
        invocation.PushInt(count);
        ScriptObjectPtr exception = nullptr;
        int32_t value = invocation.InvokeInt(&exception);
        return exception != nullptr ? -2 : value;
    }
};

BindingScene& TheScene()
{
    static BindingScene scene;
    return scene;
}

// The scene when it started; null, with the benchmark skipped for the reason, when it did not.
BindingScene* ReadyScene(benchmark::State& state)
{
    BindingScene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError(scene.failure);
        return nullptr;
    }
    return &scene;
}

void RunReads(benchmark::State& state, const char* loop)
{
    BindingScene* ready = ReadyScene(state);
    if (ready == nullptr)
        return;
    BindingScene& scene = *ready;
    for (auto _ : state) {
        const int32_t active = scene.RunLoop(loop, ReadCount);
        if (active != ReadCount) {
            state.SkipWithError(active == -1 ? "a collection ran during the loop" : "the loop failed");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ReadCount);
}

void BM_ActiveInHierarchyReads10M(benchmark::State& state) { RunReads(state, "ReadActive"); }
BENCHMARK(BM_ActiveInHierarchyReads10M)->Unit(benchmark::kMillisecond);

void BM_Baseline_BareNativeCallReads10M(benchmark::State& state) { RunReads(state, "ReadActiveBare"); }
BENCHMARK(BM_Baseline_BareNativeCallReads10M)->Unit(benchmark::kMillisecond);

// A script loop that answers its count when every pass did its work.
void RunCountedLoop(benchmark::State& state, const char* loop, int32_t count)
{
    BindingScene* ready = ReadyScene(state);
    if (ready == nullptr)
        return;
    BindingScene& scene = *ready;
    for (auto _ : state) {
        if (scene.RunLoop(loop, count) != count) {
            state.SkipWithError("the loop failed");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void BM_GetComponentOfTheTransform1M(benchmark::State& state) { RunCountedLoop(state, "QueryTransform", QueryCount); }
BENCHMARK(BM_GetComponentOfTheTransform1M)->Unit(benchmark::kMillisecond);

void BM_Baseline_GetFirstInCpp1M(benchmark::State& state)
{
    BindingScene* ready = ReadyScene(state);
    if (ready == nullptr)
        return;
    BindingScene& scene = *ready;
    for (auto _ : state) {
        int32_t found = 0;
        for (int32_t i = 0; i < QueryCount; ++i)
            found += ScriptComponentQuery::GetFirst(scene.entity, scene.transformType) != nullptr ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * QueryCount);
}
BENCHMARK(BM_Baseline_GetFirstInCpp1M)->Unit(benchmark::kMillisecond);

void BM_DeepTransformPositionReads1M(benchmark::State& state)
{
    RunCountedLoop(state, "ReadDeepPositions", PositionReadCount);
}
BENCHMARK(BM_DeepTransformPositionReads1M)->Unit(benchmark::kMillisecond);

void BM_Baseline_GetPositionInCpp1M(benchmark::State& state)
{
    BindingScene* ready = ReadyScene(state);
    if (ready == nullptr)
        return;
    BindingScene& scene = *ready;
    for (auto _ : state) {
        int32_t read = 0;
        for (int32_t i = 0; i < PositionReadCount; ++i) {
            const Vector3f position = scene.deep->GetPosition();
            benchmark::DoNotOptimize(position);
            read += position.x == position.x ? 1 : 0;
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * PositionReadCount);
}
BENCHMARK(BM_Baseline_GetPositionInCpp1M)->Unit(benchmark::kMillisecond);

void BM_ArchiveAssetLoadsByName1000(benchmark::State& state)
{
    RunCountedLoop(state, "LoadArchiveAssets", ArchiveAssetCount);
}
BENCHMARK(BM_ArchiveAssetLoadsByName1000)->Unit(benchmark::kMicrosecond);

void BM_Baseline_AssetArchiveLoadAssetInCpp1000(benchmark::State& state)
{
    BindingScene* ready = ReadyScene(state);
    if (ready == nullptr)
        return;
    BindingScene& scene = *ready;
    for (auto _ : state) {
        int32_t found = 0;
        for (const std::string& name : scene.assetNames)
            found += scene.archive->LoadAsset(name, scene.entityClass) != nullptr ? 1 : 0;
        if (found != ArchiveAssetCount) {
            state.SkipWithError("an asset was not found");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ArchiveAssetCount);
}
BENCHMARK(BM_Baseline_AssetArchiveLoadAssetInCpp1000)->Unit(benchmark::kMicrosecond);

// The memory sink: every printed line's format is measured and dropped.
uint64_t sunkBytes = 0;
bool SinkLine(int32_t, const char* format, va_list)
{
    sunkBytes += std::strlen(format);
    return false;
}

struct SinkScope {
    SinkScope() { Log::SetPrintHook(&SinkLine); }
    ~SinkScope() { Log::SetPrintHook(nullptr); }
};

void BM_ScriptLogLines100k(benchmark::State& state)
{
    SinkScope sink;
    RunCountedLoop(state, "LogLines", LogLineCount);
}
BENCHMARK(BM_ScriptLogLines100k)->Unit(benchmark::kMillisecond);

void BM_Baseline_ReportInCpp100k(benchmark::State& state)
{
    // The same started engine as the script side, though only its report path is timed.
    if (ReadyScene(state) == nullptr)
        return;
    SinkScope sink;
    for (auto _ : state)
        for (int32_t i = 0; i < LogLineCount; ++i)
            Report(LogLineText, 0, "script", 0, ScriptPlainLogMode, 0, 0, 0);
    state.SetItemsProcessed(int64_t(state.iterations()) * LogLineCount);
}
BENCHMARK(BM_Baseline_ReportInCpp100k)->Unit(benchmark::kMillisecond);

}  // namespace
