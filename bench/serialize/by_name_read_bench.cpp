// Reading an object of a 50-field class by field name, its fields requested in stored order,
// beside the stream read of the same object from the same bytes in the same run.
// Target: the by-name read at most 20x the stream read.

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/serialize/memory_block_provider.h"
#include "core/containers/common_string_block.h"
#include "core/containers/common_string_set.h"
#include "core/containers/value_transfers.h"
#include "files/cache/byte_array_cache_providers.h"
#include "math/vector_transfer.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"

namespace {

constexpr uint32_t FieldCount = 50;
constexpr const char* ClassName = "FiftyFields";

// Even fields are 32-bit integers, odd ones floats.
struct FiftyFields {
    int32_t integers[FieldCount / 2] = {};
    float floats[FieldCount / 2] = {};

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

    template <class Builder>
    void TransferFieldTree(Builder& builder)
    {
        for (uint32_t index = 0; index < FieldCount / 2; ++index) {
            Int32Value::TransferFieldTree(builder, integers[index], Names()[2 * index].c_str(), 0);
            VectorTransfer::FloatFieldTree(builder, Names()[2 * index + 1].c_str(), floats[index]);
        }
    }
    template <class Writer>
    void TransferWrite(Writer& writer)
    {
        for (uint32_t index = 0; index < FieldCount / 2; ++index) {
            Int32Value::TransferWrite(writer, integers[index]);
            VectorTransfer::WriteFloat(writer, floats[index]);
        }
    }
    template <class Reader>
    void TransferRead(Reader& reader)
    {
        for (uint32_t index = 0; index < FieldCount / 2; ++index) {
            Int32Value::TransferRead(reader, integers[index]);
            VectorTransfer::ReadFloat(reader, floats[index]);
        }
    }
    template <class ByName>
    void TransferByName(ByName& context)
    {
        for (uint32_t index = 0; index < FieldCount / 2; ++index) {
            ValueTransferDetail::ReadFieldByName<Int32Value>(context, integers[index], Names()[2 * index].c_str());
            VectorTransfer::FloatByName(context, Names()[2 * index + 1].c_str(), floats[index]);
        }
    }
};

// The stored object: its field tree and its bytes, built once.
struct StoredObject {
    FieldTree tree{75};
    std::vector<uint8_t> bytes;

    StoredObject()
    {
        CommonStringSet::Create();
        FiftyFields object;
        for (uint32_t index = 0; index < FieldCount / 2; ++index) {
            object.integers[index] = int32_t(index * 7);
            object.floats[index] = float(index) * 0.5f;
        }
        FieldTreeBuilder builder(tree, 0, &object, sizeof(object));
        builder.BeginField(CommonString::Root, ClassName, &object, 0);
        object.TransferFieldTree(builder);
        builder.EndField();
        DynamicArray<uint8_t> buffer(LabelTempThread);
        ByteArrayWriteProvider provider(buffer);
        StreamWriteTransfer writer(0, 0, -2, 0);
        writer.writer.Init(&provider);
        object.TransferWrite(writer);
        writer.writer.Complete();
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
        TransferByName transfer(0, 0, LabelTempThread);
        transfer.Init(stored.tree, &provider, 0, uint32_t(stored.bytes.size()));
        transfer.FindField(CommonString::Root, ClassName, nullptr, true);
        object.TransferByName(transfer);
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
        object.TransferRead(transfer);
        benchmark::DoNotOptimize(transfer.reader.End());
        benchmark::DoNotOptimize(object);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Baseline_StreamRead50Fields);

}  // namespace
