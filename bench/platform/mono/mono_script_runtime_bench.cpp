// The script runtime table over Mono against Mono's own calls in the same binary:
// - string conversion: 1M 32-character ASCII strings to std::string through the engine's string
//   wrapper (short ASCII text is read in place through the layout record), beside
//   mono_string_to_utf8 + mono_free, and beside memcpy of the same bytes;
// - invocation: 1M calls of a C# method with two integers through ScriptInvocation (built on
//   the stack, two pushes and Invoke per call, as native callers do), beside
//   mono_runtime_invoke with a prepared argument array.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/mono/mono_script_runtime.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_api.h"
#include "scripting/script_invocation.h"

namespace {

// One Runtime, built on first use, serves every benchmark here: it holds the started script
// runtime, the test strings and Mono's own entry points. The benchmarks reach it through Started,
// which skips them if any step of the start failed. Each timed pass covers 1,048,576 strings or
// calls, so one millisecond per pass is about 0.95 ns per item.
constexpr int StringCount = 1 << 20;
constexpr int CallCount = 1 << 20;

struct Runtime {
    const ScriptRuntimeApi* api = nullptr;
    ScriptDomainPtr domain = nullptr;
    ScriptMethodPtr add = nullptr;
    std::vector<ScriptGCHandle> handles;
    std::vector<ScriptStringPtr> strings;
    std::vector<char> flat;  // the same texts, packed, for the memcpy baseline
    char* (*monoStringToUtf8)(void*) = nullptr;
    void (*monoFree)(void*) = nullptr;
    void* (*monoRuntimeInvoke)(void*, void*, void**, void**) = nullptr;
    bool ready = false;
};

// The static is filled by a lambda that runs once. An early return leaves ready false, and the
// start is not tried again, so every later caller sees the same failure.
Runtime& Get()
{
    static Runtime runtime = [] {
        Runtime r;
        if (!MonoScriptRuntimeInstall())
            return r;
        r.api = &GetScriptRuntimeApi();
        r.api->SetDirectories("/usr/lib", "/etc");
        r.api->SetAssemblySearchPath(ENGINE_BENCH_SCRIPT_DIR);
        r.api->LoadConfiguration(0);
        const char* none[] = {""};
        r.api->ParseOptions(0, none, 0);
        r.domain = r.api->CreateRootDomain("engine-bench", "v4.0.30319");
        if (!r.domain)
            return r;
        std::string path = std::string(ENGINE_BENCH_SCRIPT_DIR) + "/EngineBenchUser.dll";
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator are needed: without them the line would
        // declare a function instead of reading the file into a vector.
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int32_t status = -1;
        ScriptImagePtr image =
            r.api->OpenImageFromData(bytes.data(), static_cast<uint32_t>(bytes.size()), 1, &status, 0, path.c_str());
        ScriptAssemblyPtr assembly = image ? r.api->LoadAssemblyFromImage(image, path.c_str(), &status, 0) : nullptr;
        if (!assembly)
            return r;
        ScriptClassPtr calls = r.api->FindClass(r.api->AssemblyImage(assembly), "EngineBench", "Calls");
        void* iterator = nullptr;
        // The iterator carries the position from one call to the next, so it must start as null
        // and not be touched in between. A missing class ends the loop at once and leaves add
        // null, which later keeps ready false. If several methods were named Add, the last one
        // would be kept.
        while (ScriptMethodPtr method = calls ? r.api->IterateMethods(calls, &iterator) : nullptr) {
            if (std::strcmp(r.api->MethodName(method), "Add") == 0)
                r.add = method;
        }
        // RTLD_NOLOAD yields a handle only if the library is already in the process, so the
        // baselines call into the copy of Mono that is already loaded and never bring in a second
        // one.
        void* library = ::dlopen(MonoRuntimeLibraryName, RTLD_NOW | RTLD_NOLOAD);
        r.monoStringToUtf8 = reinterpret_cast<char* (*)(void*)>(::dlsym(library, "mono_string_to_utf8"));
        r.monoFree = reinterpret_cast<void (*)(void*)>(::dlsym(library, "mono_free"));
        r.monoRuntimeInvoke =
            reinterpret_cast<void* (*)(void*, void*, void**, void**)>(::dlsym(library, "mono_runtime_invoke"));
        // Pinned: the strings are read in place while the collector runs.
        r.strings.reserve(StringCount);
        r.handles.reserve(StringCount);
        char text[33];
        for (int i = 0; i < StringCount; ++i) {
            // Zero padding makes every text exactly 32 characters while keeping them all
            // different: 7 becomes 31 zeros and a 7. The 33rd byte of the buffer holds the
            // terminator.
            std::snprintf(text, sizeof(text), "%032d", i);
            ScriptStringPtr string = r.api->NewString(text);
            r.handles.push_back(r.api->NewHandle(string, 1));
            r.strings.push_back(string);
            // Packed without terminators, so text i starts at byte 32 * i: text 3 is at 96. The
            // memcpy baseline steps through the buffer by the same 32.
            r.flat.insert(r.flat.end(), text, text + 32);
        }
        r.ready = r.add && r.monoStringToUtf8 && r.monoFree && r.monoRuntimeInvoke;
        return r;
    }();
    return runtime;
}

// Returns null after marking the benchmark as skipped, so a caller must return at once and not
// enter its timing loop.
Runtime* Started(benchmark::State& state)
{
    Runtime& r = Get();
    if (r.ready)
        return &r;
    state.SkipWithError("Mono did not start");
    return nullptr;
}

void BM_StringToStdString(benchmark::State& state)
{
    Runtime* started = Started(state);
    if (!started)
        return;
    Runtime& r = *started;
    for (auto _ : state) {
        for (ScriptStringPtr string : r.strings)
            benchmark::DoNotOptimize(ScriptString::ToStdString(string));
    }
}
BENCHMARK(BM_StringToStdString)->Name("script/StringToStdString_1M")->Unit(benchmark::kMillisecond);

void BM_BaselineMonoStringToUtf8(benchmark::State& state)
{
    Runtime* started = Started(state);
    if (!started)
        return;
    Runtime& r = *started;
    for (auto _ : state) {
        for (ScriptStringPtr string : r.strings) {
            // Mono hands back a newly allocated buffer that the caller owns. It is copied into a
            // std::string first, so that this side ends with the same type as the wrapper does,
            // and then goes back through mono_free, whose cost is part of the measurement.
            char* text = r.monoStringToUtf8(string);
            benchmark::DoNotOptimize(std::string(text));
            r.monoFree(text);
        }
    }
}
BENCHMARK(BM_BaselineMonoStringToUtf8)->Name("script/BaselineMonoStringToUtf8_1M")->Unit(benchmark::kMillisecond);

void BM_BaselineMemcpy(benchmark::State& state)
{
    Runtime* started = Started(state);
    if (!started)
        return;
    Runtime& r = *started;
    for (auto _ : state) {
        for (size_t offset = 0; offset < r.flat.size(); offset += 32)
            benchmark::DoNotOptimize(std::string(r.flat.data() + offset, 32));
    }
}
BENCHMARK(BM_BaselineMemcpy)->Name("script/BaselineMemcpy_1M")->Unit(benchmark::kMillisecond);

void BM_ScriptInvocation(benchmark::State& state)
{
    Runtime* started = Started(state);
    if (!started)
        return;
    Runtime& r = *started;
    // The handle is made once, before the timed loop, so its cost is not counted in the calls.
    const ScriptMethodHandle add = ScriptMethodHandles::FromMethod(r.add);
    if (add.IsEmpty()) {
        state.SkipWithError("EngineBench.Calls.Add has no usable signature");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < CallCount; ++i) {
            // A new invocation is built for every call, so construction and both pushes are timed
            // along with the call itself.
            ScriptInvocation invocation(add);
            invocation.PushInt(1);
            invocation.PushInt(2);
            ScriptObjectPtr exception = nullptr;
            benchmark::DoNotOptimize(invocation.Invoke(&exception));
        }
    }
}
BENCHMARK(BM_ScriptInvocation)->Name("script/InvokeTwoIntegers_1M")->Unit(benchmark::kMillisecond);

void BM_BaselineMonoRuntimeInvoke(benchmark::State& state)
{
    Runtime* started = Started(state);
    if (!started)
        return;
    Runtime& r = *started;
    int32_t a = 1, b = 2;
    // Mono takes value-type arguments as pointers to the values, so a and b must outlive the loop.
    // The array is filled once and reused, which leaves the bare invoke as the cost per call.
    void* arguments[] = {&a, &b};
    for (auto _ : state) {
        for (int i = 0; i < CallCount; ++i) {
            void* exception = nullptr;
            // The null target means that no instance is passed, as for a static method.
            benchmark::DoNotOptimize(r.monoRuntimeInvoke(r.add, nullptr, arguments, &exception));
        }
    }
}
BENCHMARK(BM_BaselineMonoRuntimeInvoke)->Name("script/BaselineMonoRuntimeInvoke_1M")->Unit(benchmark::kMillisecond);

}  // namespace
