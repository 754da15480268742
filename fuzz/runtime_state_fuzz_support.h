#pragma once
// Shared by the fuzz targets of the frame synchronisation's state readers: the runtime's
// classes registered once per process in the order of the real start-up, reports counted and
// never printed, and a manager's WriteState image and ReadState over plain bytes.
//
// The state readers promise: a refused state leaves the live state exactly as it was and
// raises one report; an accepted one reads without a stream error.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/containers/common_string_set.h"
#include "core/containers/dynamic_array.h"
#include "files/cache/byte_array_cache_providers.h"
#include "fuzz/fuzz_log_capture.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "runtime/runtime_classes.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"

namespace RuntimeStateFuzz {

using Image = std::vector<uint8_t>;


// Once per process, kept for the whole run as at start-up: the object system with the core and
// runtime classes, their callbacks (the key name map) and their transfer routines.
inline void StartOnce()
{
    static const bool started = [] {
        FuzzLog::Capture();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRuntimeClasses();
        TypeRegistry::Finalise();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        RegisterRuntimeClassTransfers();
        return true;
    }();
    (void)started;
}

template <class Manager>
Image WriteImage(const Manager& manager)
{
    DynamicArray<uint8_t> stored(LabelTempThread);
    ByteArrayWriteProvider provider(stored);
    StreamWriteTransfer transfer(0, 0, StreamWriteTransfer::EngineFirstWriterWord,
                                 StreamWriteTransfer::EngineSecondWriterWord);
    transfer.writer.Init(&provider);
    manager.WriteState(transfer);
    if (!transfer.writer.Complete())
        __builtin_trap();
    return Image(stored.Data(), stored.Data() + stored.Size());
}

struct ReadOutcome {
    bool accepted = false;
    uint32_t consumed = 0;  // bytes the reader stood past when it ended
    uint32_t reports = 0;
};

// Reads a state from exactly the given bytes (borrowed, never copied, so that the sanitizers
// see any access past them) and checks the readers' shared promises.
template <class Manager>
ReadOutcome ReadImage(Manager& manager, const uint8_t* data, size_t size)
{
    const Image before = WriteImage(manager);
    DynamicArray<uint8_t> stored(const_cast<uint8_t*>(data), uint32_t(size), LabelTempThread);
    ByteArrayReadProvider provider(stored);
    StreamReadTransfer transfer(0, 0, LabelCoreRecords);
    transfer.reader.Init(&provider, 0, uint32_t(size));
    FuzzLog::reportCount = 0;
    ReadOutcome outcome;
    outcome.accepted = manager.ReadState(transfer);
    outcome.reports = FuzzLog::reportCount;
    const bool streamError = transfer.reader.HasError();
    if (transfer.reader.blockIndex != BlockCacheReader::NoBlock)
        outcome.consumed = transfer.reader.End();
    if (outcome.accepted && streamError)
        __builtin_trap();
    if (!outcome.accepted && (outcome.reports != 1 || WriteImage(manager) != before))
        __builtin_trap();
    return outcome;
}

// libFuzzer's inputs stay far below this; larger ones cannot be bound to a 32-bit range.
constexpr size_t MaximumInputSize = 0x7FFFFFFF;

}  // namespace RuntimeStateFuzz
