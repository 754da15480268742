// NetTransport's WebSocket host: adding it, and letting the worker go of it before removal.

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "modules/network/transport/net_transport.h"
#include "modules/network/transport/net_websocket_host.h"

// Returns WebSocketHostId, or -1 when a host already exists, the topology is refused or the port
// cannot be opened.
int32_t NetTransport::AddWebSocketHost(const NetTopology& topology, const char* address, uint16_t port)
{
    SyncHosts();
    if (webSocket != nullptr) {
        ReportAt("A transport runs one WebSocket host, and it has one", ReportMode::Error);
        return -1;
    }
    if (!ValidateTopology(topology, globalConfig))
        return -1;
    auto* host = NewLabelled<NetWebSocketHost>(Label80, topology, globalConfig, address, port);
    // Tries the address on the caller's side, so a port that cannot be opened is reported here
    // instead of later in the worker's round.
    if (!host->ProbeServer()) {
        ReportAt(FormatString("The WebSocket host cannot listen on %s port %u",
                              address != nullptr && address[0] != '\0' ? address : "any", port)
                     .c_str(),
                 ReportMode::Log);
        DeleteLabelled(host, Label80);
        return -1;
    }
    webSocket = host;
    worker.AttachWebSocketHost(host);
    return WebSocketHostId;
}

// Expects a host to be present. The order matters: request the stop, let the worker run a round
// that sees it, wait for the release, and only then delete.
void NetTransport::RemoveWebSocketHost()
{
    NetWebSocketHost* host = webSocket;
    webSocket = nullptr;
    receiveWebSocketNext = false;
    host->RequestStop();
    // Without a thread nobody else would run that round, and the wait below would not end.
    if (worker.HasThread())
        worker.Wake();
    else
        worker.Tick();  // paced mode: the owner runs the worker's rounds
    host->WaitUntilReleased();
    DeleteLabelled(host, Label80);
    SyncHosts();
}
