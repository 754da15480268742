// Reading an object of a 50-field class by field name, its fields requested in stored order,
// beside the stream read of the same object from the same bytes in the same run.
// Target: the by-name read at most 4x the stream read.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/main_thread_memory.h"
#include "bench/serialize/memory_block_provider.h"
#include "core/containers/common_string_block.h"
#include "core/containers/common_string_set.h"
#include "files/cache/byte_array_cache_providers.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"

namespace {

// Compares two ways of reading one object: finding each field through a stored field tree, and
// decoding the bytes in sequence. The stored form is made once, by running the same field list
// through a tree builder and then through a stream writer. Both benchmarks share that tree and
// those bytes, and read into a new object in each iteration. They also share the field list, so
// they request the same fields in the same order and differ in the transfer class that answers.
constexpr uint32_t FieldCount = 50;
constexpr const char* ClassName = "FiftyFields";

// Even fields are 32-bit integers, odd ones floats.
struct FiftyFields {
    // Field n lives at index n / 2 of the array for its kind: "field6" is integers[3] and "field7"
    // is floats[3].
    int32_t integers[FieldCount / 2] = {};
    float floats[FieldCount / 2] = {};

    // The names are built on the first call, which comes while the stored object is made, so no
    // string is built in the timed loops. The vector never changes afterwards, which keeps the
    // c_str() pointers given to visitors valid.
    static const std::vector<std::string>& Names()
    {
        static const std::vector<std::string> names = [] {
            std::vector<std::string> list;
            for (uint32_t index = 0; index < FieldCount; ++index)
                list.push_back("field" + std::to_string(index));
            return list;
        }();
        return names;
    }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        for (uint32_t index = 0; index < FieldCount / 2; ++index) {
            visitor.Int32(Names()[2 * index].c_str(), integers[index]);
            visitor.Float(Names()[2 * index + 1].c_str(), floats[index]);
        }
    }
};

// The stored object: its field tree and its bytes, built once.
struct StoredObject {
    FieldTree tree{Label75};
    std::vector<uint8_t> bytes;

    StoredObject()
    {
        EnsureMainThreadMemory();
        CommonStringSet::Create();
        FiftyFields object;
        for (uint32_t index = 0; index < FieldCount / 2; ++index) {
            object.integers[index] = int32_t(index * 7);
            object.floats[index] = float(index) * 0.5f;
        }
        FieldTreeBuilder builder(tree, 0, &object, sizeof(object));
        // Opens a root node around the 50 fields. The by-name read has to enter a root of the same
        // name before it asks for the fields.
        builder.BeginField(CommonString::Root, ClassName, &object, 0);
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::FieldTree>{}, object, builder);
        builder.EndField();
        DynamicArray<uint8_t> buffer(LabelTempThread);
        ByteArrayWriteProvider provider(buffer);
        StreamWriteTransfer writer(0, 0, -2, 0);
        writer.writer.Init(&provider);
        // The writer is not told of the root, so the bytes begin with field0 and hold just the
        // field values.
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, object, writer);
        writer.writer.Complete();
        // Copied out after Complete, as the buffer ends with this constructor while the bytes are
        // kept for both benchmarks.
        bytes.assign(buffer.begin(), buffer.end());
    }
};

StoredObject& Stored()
{
    static StoredObject stored;
    return stored;
}

void BM_ByNameRead50Fields(benchmark::State& state)
{
    StoredObject& stored = Stored();
    MemoryBlockProvider provider(stored.bytes);
    for (auto _ : state) {
        FiftyFields object;
        // The transfer is made and initialised inside the loop, so its setup counts as part of
        // reading one object; the baseline does the same with its reader.
        TransferByName transfer(0, 0, LabelTempThread);
        transfer.Init(stored.tree, &provider, 0, uint32_t(stored.bytes.size()));
        // Enters the root opened by the tree builder; the EndField after the field list leaves it
        // again.
        transfer.FindField(CommonString::Root, ClassName, nullptr, true);
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::ByName>{}, object, transfer);
        transfer.EndField();
        benchmark::DoNotOptimize(transfer.End());
        benchmark::DoNotOptimize(object);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ByNameRead50Fields);

void BM_Baseline_StreamRead50Fields(benchmark::State& state)
{
    StoredObject& stored = Stored();
    MemoryBlockProvider provider(stored.bytes);
    for (auto _ : state) {
        FiftyFields object;
        StreamReadTransfer transfer(0, 0, LabelTempThread);
        transfer.reader.Init(&provider, 0, uint32_t(stored.bytes.size()));
        // There is no root to enter here: the stream read starts straight at the first field.
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Read>{}, object, transfer);
        benchmark::DoNotOptimize(transfer.reader.End());
        benchmark::DoNotOptimize(object);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Baseline_StreamRead50Fields);

}  // namespace
