// Script field transfers on Mono beside their native baselines in the same binary:
// - array fields: the stream write and native read of a C# object's 1M-element float array
//   field, beside the native dynamic-array transfer of the same 1M floats and memcpy of the same
//   bytes (target: at most 1.2x the native transfer);
// - script JSON: ScriptJson::ToJson of 10k C# objects with ten scalar and string fields, beside
//   JsonWrite of a native record with the same fields into the same document form (target: at
//   most 1.5x).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/transfer/value_transfers.h"
#include "files/cache/byte_array_cache_providers.h"
#include "platform/mono/mono_script_runtime.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/json/script_json.h"
#include "scripting/script_api.h"
#include "scripting/script_convert_array.h"
#include "scripting/script_transfer.h"
#include "serialize/json_names.h"
#include "serialize/json_write.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "tests/platform/mono/mono_test_runtime.h"

namespace {

// 1 << 20 is 1,048,576 elements, which at 4 bytes each is 4,194,304 bytes. The managed array, the
// native arrays and the memcpy target all take their length from here, so every array case moves
// the same number of floats.
constexpr uint32_t FloatCount = 1u << 20;
// Script objects and native records are both made in this number and paired by index, so
// BM_ScriptToJson can compare object i with record i.
constexpr int ObjectCount = 10000;

// The state that the benchmarks share, filled once by Get. The holder and the objects are raw
// managed addresses; they stay valid because each has a pinned handle in handles, which is kept
// for the whole run. An object added here needs its own pinned handle too.
struct Runtime {
    ScriptClassPtr floatHolder = nullptr;
    ScriptClassPtr tenFields = nullptr;
    ScriptObjectPtr holder = nullptr;
    std::vector<ScriptGCHandle> handles;
    std::vector<ScriptObjectPtr> objects;
    TransferCommandList writeList;
    TransferCommandList readList;
    DynamicArray<float> nativeFloats{LabelTempThread};
    // The stream form of nativeFloats, and the input of both read benchmarks.
    DynamicArray<uint8_t> stored{LabelTempThread};
    // Set as the last step of the set-up, so any early return there leaves it false.
    bool ready = false;
};

// A stream write into the bytes, started as the engine's writers start one.
struct StreamWrite {
    // The writer keeps working through the address of this object's own provider, so the object
    // has to stay in place while it is in use. Callers finish with writer.Complete().
    explicit StreamWrite(DynamicArray<uint8_t>& bytes) : provider(bytes) { transfer.writer.Init(&provider); }
    ByteArrayWriteProvider provider;
    StreamWriteTransfer transfer{0, 0, StreamWriteTransfer::EngineFirstWriterWord,
                                 StreamWriteTransfer::EngineSecondWriterWord};
};

// A stream read over all of the bytes.
struct StreamRead {
    explicit StreamRead(const DynamicArray<uint8_t>& bytes) : provider(bytes)
    {
        transfer.reader.Init(&provider, 0, bytes.Size());
    }
    ByteArrayReadProvider provider;
    StreamReadTransfer transfer{0, 0, Label51};
};

// Copies a plain value straight to the object's address plus the field's offset. The field must
// exist in the class, and the size must be the field's own, since a larger one would run into the
// neighbouring field. References do not go through here: they are stored with SetFieldRef, so that
// the runtime knows of the store.
void StoreField(ScriptObjectPtr object, ScriptClassPtr klass, const char* name, const void* value, size_t size)
{
    ScriptFieldPtr field = ScriptClass::FieldByName(klass, name);
    std::memcpy(reinterpret_cast<char*>(object) + ScriptField::Offset(field), value, size);
}

// The set-up is the initialiser of a static, so it runs on the first call only. A failed start is
// not tried again: later calls return the same Runtime with ready still false.
Runtime& Get()
{
    static Runtime runtime;
    static const bool started = [] {
        Runtime& r = runtime;
        if (!StartMonoForTests(ENGINE_BENCH_SCRIPT_DIR, "engine-bench"))
            return false;
        const ScriptRuntimeApi& api = GetScriptRuntimeApi();
        ScriptImagePtr image = LoadTestAssembly(std::string(ENGINE_BENCH_SCRIPT_DIR) + "/EngineBenchFields.dll");
        if (image == nullptr)
            return false;
        r.floatHolder = api.FindClass(image, "EngineBench", "FloatHolder");
        r.tenFields = api.FindClass(image, "EngineBench", "TenFields");
        if (r.floatHolder == nullptr || r.tenFields == nullptr)
            return false;
        RegisterArrayNestedReferenceConverters();

        // Pinned objects: the runs read them in place while the collector may run.
        r.holder = ScriptObject::New(r.floatHolder);
        r.handles.push_back(ScriptGCHandles::NewPinned(r.holder));
        ScriptClassPtr single = ScriptImage::FindClass(ScriptApi::CoreImage(), "System", "Single");
        // The 4 is the element size in bytes, the same stride that ElementAddress is given below.
        ScriptArrayPtr array = ScriptArray::New(single, 4, FloatCount);
        ScriptFieldPtr field = ScriptClass::FieldByName(r.floatHolder, "values");
        // Once stored, the array is reachable from the pinned holder and needs no handle of its
        // own.
        api.SetFieldRef(r.holder, reinterpret_cast<char*>(r.holder) + ScriptField::Offset(field), array);
        if (!r.nativeFloats.ResizeZeroFilled(FloatCount, LabelTempThread))
            return false;
        for (uint32_t i = 0; i < FloatCount; ++i) {
            // Halves are exact in a float over this range: element 3 is 1.5 and the last,
            // 1,048,575, is 524,287.5.
            const float value = float(i) * 0.5f;
            r.nativeFloats[i] = value;
            std::memcpy(ScriptArray::ElementAddress(array, i, 4), &value, 4);
        }
        uint8_t depthReported = 0;
        // Writing and reading need separate command lists. Both are built here once, so the
        // benchmarks time only the running of them.
        ScriptTransferTable::BuildList(r.floatHolder, ScriptTransferKind::Write, r.writeList, depthReported);
        ScriptTransferTable::BuildList(r.floatHolder, ScriptTransferKind::ReadNative, r.readList, depthReported);
        // The native writer produces the bytes that the script read also consumes, so that
        // benchmark relies on a script float array and a native one having the same stream layout.
        StreamWrite writer(r.stored);
        ValueTransferDetail::WriteWords(writer.transfer, r.nativeFloats);
        writer.transfer.writer.Complete();

        for (int i = 0; i < ObjectCount; ++i) {
            ScriptObjectPtr object = ScriptObject::New(r.tenFields);
            // Pinned before the next allocation, because the raw address is kept in objects and
            // used long after this loop.
            r.handles.push_back(ScriptGCHandles::NewPinned(object));
            const int32_t count = i;
            const float ratio = 0.25f;
            // Thirds mostly have no short decimal form, so the JSON cases also pay for writing
            // long doubles. NativeRecords must use the same formula.
            const double weight = double(i) / 3.0;
            const uint8_t enabled = uint8_t(i & 1);
            // Five of the ten fields are set here. The others stay as New leaves them, and their
            // text has to equal that of the defaults in NativeTenFields, or BM_ScriptToJson stops
            // with an error.
            StoreField(object, r.tenFields, "count", &count, 4);
            StoreField(object, r.tenFields, "ratio", &ratio, 4);
            StoreField(object, r.tenFields, "weight", &weight, 8);
            StoreField(object, r.tenFields, "enabled", &enabled, 1);
            ScriptFieldPtr name = ScriptClass::FieldByName(r.tenFields, "name");
            api.SetFieldRef(object, reinterpret_cast<char*>(object) + ScriptField::Offset(name),
                            ScriptString::NewFromUtf8("object name"));
            r.objects.push_back(object);
        }
        r.ready = true;
        return true;
    }();
    (void)started;
    return runtime;
}

// The first benchmark to call this pays for the whole set-up, before its timed loop. On null the
// skip has already been reported, so the caller only has to return.
Runtime* Started(benchmark::State& state)
{
    Runtime& r = Get();
    if (r.ready)
        return &r;
    // Reported for any failed step of the set-up, including an assembly or a class that was not
    // found.
    state.SkipWithError("Mono did not start");
    return nullptr;
}

// Takes a new cursor each time, so one list can be run again from its start. The list must be of
// the kind that fits the context: writeList with a write transfer, readList with a read transfer.
void RunList(const TransferCommandList& list, TransferContext& context, ScriptObjectPtr object, ScriptClassPtr klass)
{
    TransferCommandCursor cursor = list.Cursor();
    TransferCommandList::Run(cursor, context, ScriptFieldHost::ForObject(object, klass));
}

// ---- Array fields ---------------------------------------------------------------------------

void BM_ScriptFloatArrayWrite(benchmark::State& state)
{
    Runtime* r = Started(state);
    if (r == nullptr)
        return;
    DynamicArray<uint8_t> out(LabelTempThread);
    for (auto _ : state) {
        // A new writer per iteration, as in the native case, so both timings include starting and
        // completing the stream.
        StreamWrite writer(out);
        RunList(r->writeList, writer.transfer, r->holder, r->floatHolder);
        benchmark::DoNotOptimize(writer.transfer.writer.Complete());
    }
}
BENCHMARK(BM_ScriptFloatArrayWrite)->Name("script_fields/FloatArrayWrite_1M")->Unit(benchmark::kMillisecond);

void BM_BaselineNativeFloatArrayWrite(benchmark::State& state)
{
    Runtime* r = Started(state);
    if (r == nullptr)
        return;
    DynamicArray<uint8_t> out(LabelTempThread);
    for (auto _ : state) {
        StreamWrite writer(out);
        ValueTransferDetail::WriteWords(writer.transfer, r->nativeFloats);
        benchmark::DoNotOptimize(writer.transfer.writer.Complete());
    }
}
BENCHMARK(BM_BaselineNativeFloatArrayWrite)->Name("script_fields/BaselineNativeFloatArrayWrite_1M")->Unit(benchmark::kMillisecond);

void BM_ScriptFloatArrayRead(benchmark::State& state)
{
    Runtime* r = Started(state);
    if (r == nullptr)
        return;
    for (auto _ : state) {
        StreamRead reader(r->stored);
        // Reads into the same holder that the write benchmark uses. The stored bytes hold the
        // values it was filled with, so the order of the benchmarks does not change the data.
        RunList(r->readList, reader.transfer, r->holder, r->floatHolder);
        benchmark::DoNotOptimize(reader.transfer.reader.End());
    }
}
BENCHMARK(BM_ScriptFloatArrayRead)->Name("script_fields/FloatArrayRead_1M")->Unit(benchmark::kMillisecond);

void BM_BaselineNativeFloatArrayRead(benchmark::State& state)
{
    Runtime* r = Started(state);
    if (r == nullptr)
        return;
    // Of the stored length from the start, as the script array field is: both reads then
    // overwrite a destination of the right size.
    DynamicArray<float> into(LabelTempThread);
    if (!into.ResizeZeroFilled(FloatCount, LabelTempThread)) {
        state.SkipWithError("no memory for the destination");
        return;
    }
    for (auto _ : state) {
        StreamRead reader(r->stored);
        ValueTransferDetail::ReadWords(reader.transfer, into, false);
        benchmark::DoNotOptimize(reader.transfer.reader.End());
    }
}
BENCHMARK(BM_BaselineNativeFloatArrayRead)->Name("script_fields/BaselineNativeFloatArrayRead_1M")->Unit(benchmark::kMillisecond);

void BM_BaselineMemcpy(benchmark::State& state)
{
    Runtime* r = Started(state);
    if (r == nullptr)
        return;
    // The vector is zero-filled here, so its memory has been touched before the first timed copy.
    std::vector<float> into(FloatCount);
    for (auto _ : state) {
        std::memcpy(into.data(), r->nativeFloats.Data(), size_t(FloatCount) * sizeof(float));
        benchmark::DoNotOptimize(into.data());
    }
}
BENCHMARK(BM_BaselineMemcpy)->Name("script_fields/BaselineMemcpy_4MB")->Unit(benchmark::kMillisecond);

// ---- Script JSON ----------------------------------------------------------------------------

struct NativeTenFields {
    // The defaults for ratio and name repeat the constants that Get stores in the script objects;
    // change them together.
    int32_t count = 0;
    float ratio = 0.25f;
    double weight = 0.0;
    uint8_t enabled = 0;
    int16_t level = 0;
    int64_t stamp = 0;
    uint32_t mask = 0;
    uint8_t grade = 0;
    std::string name = "object name";
    std::string tag;
};

// The native record's document, field by field as the script class lists them.
void WriteNative(JsonWrite& writer, const NativeTenFields& record)
{
    // The order of these calls matters, because the finished text is compared with the script's as
    // one string.
    writer.TransferInt32(record.count, "count");
    writer.TransferFloat(record.ratio, "ratio");
    writer.TransferDouble(record.weight, "weight");
    // This byte stands for a script boolean and carries the flag for it; grade is a byte too, but
    // is written as a number.
    writer.TransferUInt8(record.enabled, "enabled", JsonMeta::ByteAsBoolean);
    writer.TransferInt16(record.level, "level");
    writer.TransferInt64(record.stamp, "stamp");
    writer.TransferUInt32(record.mask, "mask");
    writer.TransferUInt8(record.grade, "grade");
    writer.TransferString(record.name, "name");
    writer.TransferString(record.tag, "tag");
}

// Fills the fields that vary, with the formulas of Get: record 7 has count 7, weight 7 / 3 and
// enabled 1.
std::vector<NativeTenFields> NativeRecords()
{
    std::vector<NativeTenFields> records(ObjectCount);
    for (int i = 0; i < ObjectCount; ++i) {
        records[size_t(i)].count = i;
        records[size_t(i)].weight = double(i) / 3.0;
        records[size_t(i)].enabled = uint8_t(i & 1);
    }
    return records;
}

// Checks all 10,000 texts before timing anything, so a fast but different output cannot pass as a
// result. The library may call this function several times while it settles the iteration count;
// the check then repeats, outside the timed loop, while the static registers the kinds once.
void BM_ScriptToJson(benchmark::State& state)
{
    Runtime* r = Started(state);
    if (r == nullptr)
        return;
    // The JSON module's initialise: the kinds' builders and the list cache.
    static const bool kindsRegistered = (ScriptJson::RegisterKinds(), true);
    (void)kindsRegistered;
    // Like with like: every object's text is the native record's.
    const std::vector<NativeTenFields> records = NativeRecords();
    std::string text;
    std::string expected;
    for (size_t i = 0; i < r->objects.size(); ++i) {
        text.clear();
        ScriptJson::ToJson(r->objects[i], text, false, 0);
        // Uses the flags of the script entry point, so that both sides write under the same
        // transfer rules.
        JsonWrite writer(ScriptJson::EntryPointTransferFlags);
        WriteNative(writer, records[i]);
        expected.clear();
        writer.ToText(expected, false);
        if (text != expected) {
            state.SkipWithError(("the script text differs from the native one: " + text + " / " + expected).c_str());
            return;
        }
    }
    for (auto _ : state) {
        for (ScriptObjectPtr object : r->objects) {
            // Clearing one string, rather than making a new one, lets its buffer be reused from
            // object to object; the native case does the same.
            text.clear();
            ScriptJson::ToJson(object, text, false, 0);
            benchmark::DoNotOptimize(text.data());
        }
    }
}
BENCHMARK(BM_ScriptToJson)->Name("script_fields/ToJson_10k")->Unit(benchmark::kMillisecond);

void BM_BaselineNativeJsonWrite(benchmark::State& state)
{
    // The native loop uses nothing from the runtime, but is skipped along with the script case, so
    // a baseline never appears without its counterpart having had a started runtime.
    if (Started(state) == nullptr)
        return;
    const std::vector<NativeTenFields> records = NativeRecords();
    std::string text;
    for (auto _ : state) {
        for (const NativeTenFields& record : records) {
            // Each record is a document of its own, so making the writer belongs to the timed
            // work.
            JsonWrite writer(ScriptJson::EntryPointTransferFlags);
            WriteNative(writer, record);
            text.clear();
            writer.ToText(text, false);
            benchmark::DoNotOptimize(text.data());
        }
    }
}
BENCHMARK(BM_BaselineNativeJsonWrite)->Name("script_fields/BaselineNativeJsonWrite_10k")->Unit(benchmark::kMillisecond);

}  // namespace
