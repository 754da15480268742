// Fuzz target of the WebSocket host's receive path: fuzzed connection events and message
// pieces reach the host through the adapter's handler, as the library would hand them over
// (steps in net_websocket_fuzz_steps.h), and the caller takes the events.
//
// Every data event must carry at most the transport's largest message, every event must name
// a slot, and once every connection has closed and the caller has taken its events every slot
// must be free again (the sanitizers see any join buffer left behind).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_log_capture.h"
#include "fuzz/net_websocket_fuzz_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    const NetWebSocketFuzz::Outcome outcome = NetWebSocketFuzz::Run(data, size);
    for (const NetWebSocketFuzz::Event& event : outcome.events) {
        if (event.error == NetError::MessageTooLong)
            continue;  // offered again whole, checked there
        if (event.connection < 1 || event.connection > 4)
            std::abort();
        if (event.kind == NetEventKind::Data &&
            (event.bytes.size() > NetWebSocketHost::MaxTransportMessage || event.channel < 0 || event.channel > 255))
            std::abort();
    }
    if (!outcome.slotsFreeAtEnd)
        std::abort();
    return 0;
}
