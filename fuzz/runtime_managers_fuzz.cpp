// Fuzz target of the stream reads of the runtime's stored lists that come from content files:
// the preload list (a scene's data file, the second start-up file), the start-up methods and
// the resource path index (the global managers file).
//
// Input: one selector byte, then the stored bytes. Bits 0-1 of the selector pick the class
// (0 preload list, 1 start-up methods, 2 resource path index, 3 none), bit 2 the other byte
// order. Every input is read into a fresh object. Whatever the read leaves must write and read
// back to the same bytes; the start-up lists run against the absent script bridge (every index
// is checked) and every path's dependencies are collected and walked (cycles must end).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_log_capture.h"
#include "fuzz/runtime_state_fuzz_support.h"
#include "objects/native_object.h"
#include "runtime/preload_data.h"
#include "runtime/resource_path_index.h"
#include "runtime/startup_method_manager.h"

namespace {

using RuntimeStateFuzz::Image;

template <class T>
Image Write(T& object)
{
    DynamicArray<uint8_t> stored(LabelTempThread);
    ByteArrayWriteProvider provider(stored);
    StreamWriteTransfer transfer(0, 0, StreamWriteTransfer::EngineFirstWriterWord,
                                 StreamWriteTransfer::EngineSecondWriterWord);
    transfer.writer.Init(&provider);
    object.TransferWrite(transfer);
    if (!transfer.writer.Complete())
        __builtin_trap();
    return Image(stored.Data(), stored.Data() + stored.Size());
}

// Reads exactly the given bytes (borrowed, so the sanitizers see any access past them).
template <class T>
void Read(T& object, const uint8_t* data, size_t size, bool swapped)
{
    DynamicArray<uint8_t> stored(const_cast<uint8_t*>(data), uint32_t(size), LabelTempThread);
    ByteArrayReadProvider provider(stored);
    StreamReadTransfer transfer(0, 0, LabelCoreRecords);
    transfer.reader.Init(&provider, 0, uint32_t(size));
    if (swapped)
        object.TransferReadSwapped(transfer);
    else
        object.TransferRead(transfer);
    if (transfer.reader.blockIndex != BlockCacheReader::NoBlock)
        transfer.reader.End();
}

template <class T>
T* Make()
{
    return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}

// The object's own write reads back into a second object that writes the same bytes.
template <class T>
void CheckRoundTrip(T& object)
{
    const Image written = Write(object);
    T* copy = Make<T>();
    Read(*copy, written.data(), written.size(), false);
    if (Write(*copy) != written)
        __builtin_trap();
    NativeObject::Destroy(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size == 0 || size > RuntimeStateFuzz::MaximumInputSize)
        return 0;
    RuntimeStateFuzz::StartOnce();
    const uint8_t selector = data[0];
    const bool swapped = (selector & 4) != 0;
    ++data;
    --size;
    switch (selector & 3) {
    case 0: {
        auto* preload = Make<PreloadData>();
        Read(*preload, data, size, swapped);
        DynamicArray<int32_t> ids(LabelTempThread);
        if (!preload->CollectAssets(ids) || ids.Size() != preload->Assets().Size())
            __builtin_trap();
        CheckRoundTrip(*preload);
        NativeObject::Destroy(preload);
        break;
    }
    case 1: {
        auto* methods = Make<StartupMethodManager>();
        Read(*methods, data, size, swapped);
        for (const auto* list : {&methods->beforeAwakeFirst, &methods->afterAwakeFirst, &methods->beforeAwakeSecond,
                                 &methods->afterAwakeSecond})
            methods->InvokeMethods(*list);
        CheckRoundTrip(*methods);
        NativeObject::Destroy(methods);
        break;
    }
    case 2: {
        auto* index = Make<ResourcePathIndex>();
        Read(*index, data, size, swapped);
        DynamicArray<int32_t> ids(LabelTempThread);
        for (const ResourcePathEntry& entry : index->GetEntries()) {
            index->FindByPath(std::string_view(entry.path));
            index->CollectDependencies(entry.object.instanceId, ids);
        }
        for (const ResourceDependencyRecord& record : index->GetRecords())
            index->LoadDependencies(record.asset.instanceId);
        CheckRoundTrip(*index);
        NativeObject::Destroy(index);
        break;
    }
    default:
        break;
    }
    return 0;
}
