/*
 * Packs the random, input, time and device states into one byte stream and applies such a stream
 * on another node. Write and Read walk the blocks in the same order with matching transfers, so a
 * change to one needs the same change in the other. Read images the current input and time states
 * first, reads the packet straight into the live managers, and puts the images back when a later
 * block does not fit. Random and device values have no image, so they are touched only once
 * nothing can be refused.
 */
#include "modules/network/cluster/cluster_frame_packet.h"

#include "core/base/random_state.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "files/cache/byte_array_cache_providers.h"
#include "modules/network/peripheral/vrpn_device_manager.h"
#include "runtime/input_manager.h"
#include "runtime/time_manager.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"

ClusterFrameStates ClusterFrameStates::Globals()
{
    return ClusterFrameStates{GetGlobalRandomState(), InputManager::Get(), TimeManager::Get(), VrpnDeviceManager::Get()};
}

namespace ClusterFramePacket {

namespace {

constexpr uint32_t RandomBytes = 16;

// Makes the image that Restore reads back: the manager's own WriteState through the same transfer
// set-up as Write, so image and packet block share one layout.
template <class Manager>
void WriteState(const Manager& manager, DynamicArray<uint8_t>& out)
{
    ByteArrayWriteProvider provider(out);
    StreamWriteTransfer transfer(0, 0, StreamWriteTransfer::EngineFirstWriterWord,
                                 StreamWriteTransfer::EngineSecondWriterWord);
    transfer.writer.Init(&provider);
    manager.WriteState(transfer);
    transfer.writer.Complete();
}

// A reader over borrowed bytes, never copied, so that a read past them shows.
struct BorrowedReader {
    // The array wraps the caller's memory, so the bytes must outlive the reader. The const_cast
    // only satisfies the array's constructor; the transfer reads.
    BorrowedReader(const uint8_t* bytes, uint32_t size)
        : stored(const_cast<uint8_t*>(bytes), size, LabelTempThread), provider(stored), transfer(0, 0, Label80)
    {
        transfer.reader.Init(&provider, 0, size);
    }
    uint32_t Position() const { return static_cast<uint32_t>(transfer.reader.Position()); }

    // Members are built in the order declared here: the provider needs the finished array, and the
    // reader is given the provider. Keep this order.
    DynamicArray<uint8_t> stored;
    ByteArrayReadProvider provider;
    StreamReadTransfer transfer;
};

template <class Manager>
void Restore(Manager& manager, const DynamicArray<uint8_t>& image)
{
    BorrowedReader reader(image.Data(), image.Size());
    manager.ReadState(reader.transfer);
}

bool Refuse(const char* what, uint32_t size)
{
    ReportAt(FormatString("A cluster frame packet of %u bytes was not applied: %s", size, what).c_str(),
             ReportMode::Error);
    return false;
}

}  // namespace

void Write(const ClusterFrameStates& states, DynamicArray<uint8_t>& out)
{
    out.Resize(0);
    ByteArrayWriteProvider provider(out);
    StreamWriteTransfer transfer(0, 0, StreamWriteTransfer::EngineFirstWriterWord,
                                 StreamWriteTransfer::EngineSecondWriterWord);
    transfer.writer.Init(&provider);
    // Without a random state the default words are still written, which keeps the first block at
    // 16 bytes.
    const GlobalRandomState random = states.random != nullptr ? *states.random : GlobalRandomState{};
    transfer.Write32(random.x);
    transfer.Write32(random.y);
    transfer.Write32(random.z);
    transfer.Write32(random.w);
    if (states.input != nullptr)
        states.input->WriteState(transfer);
    if (states.time != nullptr)
        states.time->WriteState(transfer);
    if (states.devices != nullptr)
        states.devices->WriteValues(transfer);
    transfer.writer.Complete();
}

bool Read(const ClusterFrameStates& states, const uint8_t* bytes, uint32_t size)
{
    InputManager* input = states.input;
    TimeManager* time = states.time;
    VrpnDeviceManager* devices = states.devices;
    if (bytes == nullptr || size < RandomBytes)
        return Refuse("it is shorter than the random state", size);
    // Checked before anything is changed. Devices may be absent: their block is then expected to
    // be empty.
    if (input == nullptr || time == nullptr || states.random == nullptr)
        return Refuse("this instance has no input or time manager", size);
    // What the packet replaces, so that a packet failing in a later block changes nothing.
    DynamicArray<uint8_t> inputBefore(LabelTempThread);
    DynamicArray<uint8_t> timeBefore(LabelTempThread);
    WriteState(*input, inputBefore);
    WriteState(*time, timeBefore);

    BorrowedReader reader(bytes, size);
    GlobalRandomState random{};
    reader.transfer.Read32(random.x);
    reader.transfer.Read32(random.y);
    reader.transfer.Read32(random.z);
    reader.transfer.Read32(random.w);
    if (!input->ReadState(reader.transfer) || reader.transfer.reader.HasError())
        return Refuse("its input state does not read", size);
    if (!time->ReadState(reader.transfer) || reader.transfer.reader.HasError()) {
        Restore(*input, inputBefore);
        return Refuse("its time state does not read", size);
    }
    // The device block must fill the rest of the packet exactly. With two devices of 33 bytes, 66
    // are expected: a 500-byte packet read up to 434 passes, and one read up to 430 leaves 70 and
    // is refused.
    const uint32_t remaining = size - reader.Position();
    const uint32_t expected = devices != nullptr ? devices->ValueBytes() : 0;
    if (remaining != expected) {
        Restore(*input, inputBefore);
        Restore(*time, timeBefore);
        return Refuse(FormatString("%u bytes of device values stand where %u are expected", remaining, expected)
                          .c_str(),
                      size);
    }
    // Past the last refusal, so the states without an image can now be replaced.
    if (devices != nullptr)
        devices->ReadValues(reader.transfer);
    *states.random = random;
    return true;
}

}  // namespace ClusterFramePacket
