// Events: posting and draining 100k 64-byte events to one listener through the dispatcher,
// against the same records through a bare RecordRing of the same size (reserve, commit,
// read), which is the baseline. The 100k records overfill the ring, so both drain in place
// when it fills.

#include <benchmark/benchmark.h>

#include <cstring>

#include "core/memory/labelled_new.h"
#include "core/threads/record_ring.h"
#include "runtime/event_dispatcher.h"

namespace {

constexpr uint32_t EventCount = 100000;
constexpr uint32_t PayloadSize = 64;
constexpr EventKey Key{{0x11, 0x22, 0x33, 0x44}};

struct BenchPayload {
    uint8_t bytes[PayloadSize];
    BenchPayload()
    {
        for (uint32_t i = 0; i < PayloadSize; ++i)
            bytes[i] = uint8_t(i);
    }
};

// Reads the first payload word, as a listener that looks at its event would.
class SummingListener : public EventListener {
public:
    void OnEvent(const EventKey&, const void* payload, uint32_t) override
    {
        uint32_t word;
        std::memcpy(&word, payload, sizeof(word));
        sum += word;
    }
    void GetKey(EventKey& outKey) const override { outKey = Key; }
    uint64_t sum = 0;
};

void EventDispatcherPostAndProcess(benchmark::State& state)
{
    EventDispatcher* dispatcher = NewLabelled<EventDispatcher>(Label6);
    SummingListener listener;
    dispatcher->AddListener(&listener);
    const BenchPayload payload;
    for (auto _ : state) {
        for (uint32_t i = 0; i < EventCount; ++i)
            dispatcher->Post(Key, payload.bytes, PayloadSize);
        dispatcher->ProcessQueue();
        benchmark::DoNotOptimize(listener.sum);
    }
    dispatcher->RemoveListener(&listener);
    DeleteLabelled(dispatcher, Label6);
    state.SetItemsProcessed(int64_t(state.iterations()) * EventCount);
}
BENCHMARK(EventDispatcherPostAndProcess)->Unit(benchmark::kMillisecond);

void DrainRing(RecordRing& ring, uint8_t* buffer, uint64_t& sum)
{
    while (ring.Read(buffer)) {
        uint32_t word;
        std::memcpy(&word, buffer + EventDispatcher::KeySize, sizeof(word));
        sum += word;
    }
}

void BaselineRecordRing(benchmark::State& state)
{
    RecordRing ring;
    ring.Construct(EventDispatcher::RingSize);
    alignas(16) uint8_t buffer[EventDispatcher::ReceiveBufferSize];
    uint64_t sum = 0;
    const BenchPayload payload;
    for (auto _ : state) {
        for (uint32_t i = 0; i < EventCount; ++i) {
            uint32_t* record = nullptr;
            while ((record = ring.Reserve(EventDispatcher::KeySize + PayloadSize)) == nullptr)
                DrainRing(ring, buffer, sum);
            ring.WritePayload(record, &Key, 0, EventDispatcher::KeySize);
            ring.Commit(record, payload.bytes, EventDispatcher::KeySize, PayloadSize);
        }
        DrainRing(ring, buffer, sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * EventCount);
}
BENCHMARK(BaselineRecordRing)->Unit(benchmark::kMillisecond);

}  // namespace
