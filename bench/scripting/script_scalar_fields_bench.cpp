// The stream write and the native read of 100k script objects with 50 scalar fields each (ten
// of each of bool, int16, int32, float and double, interleaved), through the command list a
// class build gives those fields, beside the field-list transfer of a native record with the
// same 50 fields over 100k records. The script objects live in the fake runtime. The figure
// that counts is the ratio of each script pass to its native baseline (target: at most 1.5).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "files/cache/byte_array_cache_providers.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/script_api.h"
#include "scripting/script_convert_scalar.h"
#include "scripting/script_field_command.h"
#include "scripting/script_field_converters.h"
#include "scripting/script_transfer.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"

namespace {

// Times four passes over one shared set of data: script objects and native records, each written
// to a byte stream and read back from one. The world is built once, with a fake class of 50 scalar
// fields, a write list and a read list of commands for it, and 100000 objects and records. Write
// passes empty and refill a byte array; read passes fill such an array before timing starts and
// then decode it again in each iteration. Script passes run a command list against each object,
// while native passes run the record's own field list.
constexpr int ObjectCount = 100000;
constexpr int FieldsPerKind = 10;

// The five kinds, in the order their fields alternate.
constexpr const char* CoreTypes[5] = {"Boolean", "Int16", "Int32", "Single", "Double"};

// Storage is grouped by kind, but Fields visits one field of each kind in turn, so the stream
// order differs from the memory order here.
struct NativeScalars {
    uint8_t flags[FieldsPerKind] = {};
    int16_t shorts[FieldsPerKind] = {};
    int32_t ints[FieldsPerKind] = {};
    float floats[FieldsPerKind] = {};
    double doubles[FieldsPerKind] = {};

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        // Keeps the kinds in the order of CoreTypes, so both sides put the same kind at the same
        // place in the sequence. With index 2 the float is field 2 * 5 + 3 = 13 counted from zero,
        // and the script class has "Single2" there. The fields narrower than four bytes are each
        // followed by an Align.
        for (int index = 0; index < FieldsPerKind; ++index) {
            visitor.UInt8("flag", flags[index], ScriptFieldMetaFlags::Boolean);
            visitor.Align();
            visitor.Int16("short", shorts[index]);
            visitor.Align();
            visitor.Int32("int", ints[index]);
            visitor.Float("float", floats[index]);
            visitor.Double("double", doubles[index]);
        }
    }
};

class ScalarWorld {
public:
    ScalarWorld()
    {
        fake.Install();
        ScriptImagePtr image = fake.AddImage("Bench");
        klass = fake.AddClass(image, "Game", "FiftyScalars", fake.CoreClass("Object"));
        // Room for all 50 names is taken up front because AddField gets c_str() pointers. A short
        // name such as "Int160" usually lies inside the std::string itself, so a reallocation of
        // the vector would move the text and leave the earlier pointers dangling.
        fieldNames.reserve(FieldsPerKind * 5);
        for (int index = 0; index < FieldsPerKind; ++index)
            for (int kind = 0; kind < 5; ++kind) {
                fieldNames.push_back(std::string(CoreTypes[kind]) + std::to_string(index));
                fake.AddField(klass, fieldNames.back().c_str(), ScriptFakeRuntime::TypeOf(fake.CoreClass(CoreTypes[kind])));
            }
        ScriptScalarConverters::Register();
        uint8_t depthReported = 0;
        ScriptTransferTable::BuildList(klass, ScriptTransferKind::Write, writes, depthReported);
        ScriptTransferTable::BuildList(klass, ScriptTransferKind::ReadNative, reads, depthReported);
        for (int index = 0; index < ObjectCount; ++index) {
            ScriptObjectPtr object = ScriptObject::New(klass);
            for (int byte = 0; byte < FieldsPerKind * 5 * 8; ++byte)
                reinterpret_cast<uint8_t*>(object)[GetScriptObjectLayout().objectHeaderSize + byte] = uint8_t(byte * 7);
            objects.push_back(object);
        }
        for (int index = 0; index < ObjectCount; ++index) {
            NativeScalars record;
            for (int field = 0; field < FieldsPerKind; ++field) {
                record.flags[field] = uint8_t(field & 1);
                // The cast wraps beyond 32767: index 40000 with field 0 is stored as -25536.
                record.shorts[field] = int16_t(index + field);
                // The largest product is 99999 * 9 = 899991, well within an int32_t.
                record.ints[field] = index * field;
                record.floats[field] = float(field) * 0.5f;
                record.doubles[field] = double(index) * 0.25;
            }
            natives.push_back(record);
        }
    }

    // Both lists serve every field (run commands may come besides).
    bool Built() const { return writes.Count() >= FieldsPerKind * 5 && reads.Count() >= FieldsPerKind * 5; }

    ScriptFakeRuntime fake;
    ScriptClassPtr klass = nullptr;
    std::vector<std::string> fieldNames;  // the fields' names point into these
    TransferCommandList writes;
    TransferCommandList reads;
    std::vector<ScriptObjectPtr> objects;
    std::vector<NativeScalars> natives;
};

// Builds the world on the first call and keeps it until the process exits. Each benchmark calls
// this ahead of its timed loop, so the cost of setup stays out of the figures. All four share the
// same objects and records, so a pass that changed their values would change the input of the
// passes after it.
ScalarWorld& World()
{
    static ScalarWorld world;
    return world;
}

// Runs one complete write pass; the callback gets the writer and decides what goes into it. The
// provider is declared before the writer that holds its address, so it is destroyed after it.
// Callers look at the bytes after this returns, when Complete has been called.
template <class Each>
void WriteAll(DynamicArray<uint8_t>& bytes, Each each)
{
    // The caller hands in the same array for each iteration, so it is emptied here and a pass does
    // not add to the output of the one before.
    bytes.Resize(0);
    ByteArrayWriteProvider provider(bytes);
    StreamWriteTransfer writer(0, 0, StreamWriteTransfer::EngineFirstWriterWord, StreamWriteTransfer::EngineSecondWriterWord);
    writer.writer.Init(&provider);
    each(writer);
    writer.writer.Complete();
}

// Runs one complete read pass over the whole array. The callback must ask for the same fields of
// the same number of objects, in the same order, as the write that filled the bytes, because a
// plain stream read goes by position.
template <class Each>
void ReadAll(const DynamicArray<uint8_t>& bytes, Each each)
{
    ByteArrayReadProvider provider(bytes);
    StreamReadTransfer reader(0, 0, Label51);
    reader.reader.Init(&provider, 0, bytes.Size());
    each(reader);
    reader.reader.End();
}

void ScriptObjectsWrite(benchmark::State& state)
{
    ScalarWorld& world = World();
    // An incomplete list would make the loop transfer fewer fields than the native baseline and
    // give a ratio that means nothing, so the benchmark reports an error instead of a time.
    if (!world.Built()) {
        state.SkipWithError("the class build gave no list of the 50 fields");
        return;
    }
    DynamicArray<uint8_t> bytes(LabelTempThread);
    for (auto _ : state) {
        WriteAll(bytes, [&](StreamWriteTransfer& writer) {
            for (ScriptObjectPtr object : world.objects) {
                // A new cursor for each object starts its run at the first command of the list.
                TransferCommandCursor cursor = world.writes.Cursor();
                TransferCommandList::Run(cursor, writer, ScriptFieldHost::ForObject(object, world.klass));
            }
        });
        benchmark::DoNotOptimize(bytes.Data());
    }
    // Items are whole objects of 50 fields, here and in the other three benchmarks, so the rates
    // compare directly.
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}

void NativeRecordsWrite(benchmark::State& state)
{
    ScalarWorld& world = World();
    DynamicArray<uint8_t> bytes(LabelTempThread);
    for (auto _ : state) {
        WriteAll(bytes, [&](StreamWriteTransfer& writer) {
            // The records are not const although they are being written: Fields takes references
            // to mutable members, since the same visit also serves the read.
            for (NativeScalars& record : world.natives)
                FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, record, writer);
        });
        benchmark::DoNotOptimize(bytes.Data());
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}

void ScriptObjectsRead(benchmark::State& state)
{
    ScalarWorld& world = World();
    if (!world.Built()) {
        state.SkipWithError("the class build gave no list of the 50 fields");
        return;
    }
    DynamicArray<uint8_t> bytes(LabelTempThread);
    // Filled once, outside the timed loop. The objects are then read back from their own bytes, so
    // each iteration stores the values they already held and the shared world stays as it was.
    WriteAll(bytes, [&](StreamWriteTransfer& writer) {
        for (ScriptObjectPtr object : world.objects) {
            TransferCommandCursor cursor = world.writes.Cursor();
            TransferCommandList::Run(cursor, writer, ScriptFieldHost::ForObject(object, world.klass));
        }
    });
    for (auto _ : state) {
        ReadAll(bytes, [&](StreamReadTransfer& reader) {
            for (ScriptObjectPtr object : world.objects) {
                TransferCommandCursor cursor = world.reads.Cursor();
                TransferCommandList::Run(cursor, reader, ScriptFieldHost::ForObject(object, world.klass));
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}

void NativeRecordsRead(benchmark::State& state)
{
    ScalarWorld& world = World();
    DynamicArray<uint8_t> bytes(LabelTempThread);
    // As with the script objects, the bytes come from the very records they are read into, so
    // repeated reads leave the values unchanged.
    WriteAll(bytes, [&](StreamWriteTransfer& writer) {
        for (NativeScalars& record : world.natives)
            FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, record, writer);
    });
    for (auto _ : state) {
        ReadAll(bytes, [&](StreamReadTransfer& reader) {
            for (NativeScalars& record : world.natives)
                FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Read>{}, record, reader);
        });
        benchmark::DoNotOptimize(world.natives.data());
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}

}  // namespace

BENCHMARK(ScriptObjectsWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(NativeRecordsWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptObjectsRead)->Unit(benchmark::kMillisecond);
BENCHMARK(NativeRecordsRead)->Unit(benchmark::kMillisecond);
