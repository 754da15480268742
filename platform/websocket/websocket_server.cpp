/*
 * Wraps a libwebsockets context so that its callbacks reach one handler as WebSocketEvent values.
 * The server object travels as the context's user pointer, and ProtocolCallback gets it back from
 * there for each event it forwards. Connection handles are the library's own pointers under
 * another type, so requests and writes only cast them back.
 */
#include "platform/websocket/websocket_server.h"

#include <libwebsockets.h>

#include <iterator>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"

static_assert(WebSocketFrontRoom == LWS_PRE, "the front room must be the library's own padding");

struct WebSocketServer {
    // The library keeps pointers to the protocol list for the context's whole life.
    lws_protocols protocols[2];
    lws_context* context = nullptr;
    WebSocketHandler handler = nullptr;
    void* user = nullptr;
};

namespace {

// The library's reasons that carry a meaning here; every other one is answered 0.
struct ReasonMapping {
    lws_callback_reasons library;
    WebSocketReason meaning;
};
constexpr ReasonMapping ReasonTable[] = {
    {LWS_CALLBACK_ESTABLISHED, WebSocketReason::Established},
    {LWS_CALLBACK_CLOSED, WebSocketReason::Closed},
    {LWS_CALLBACK_RECEIVE, WebSocketReason::DataReceived},
    {LWS_CALLBACK_RECEIVE_PONG, WebSocketReason::Activity},
    {LWS_CALLBACK_SERVER_WRITEABLE, WebSocketReason::Writable},
};
static_assert(std::size(ReasonTable) == WebSocketReasonCount, "one library reason per meaning");

constexpr const char* ProtocolName = "engine-transport";

// user is the connection's own memory, not the server's user data. Callbacks without that memory
// are answered 0, since the handler would have no word to use.
int ProtocolCallback(lws* connection, lws_callback_reasons reason, void* user, void* in, size_t length)
{
    const ReasonMapping* mapping = nullptr;
    for (const ReasonMapping& entry : ReasonTable) {
        if (entry.library == reason)
            mapping = &entry;
    }
    if (mapping == nullptr || user == nullptr)
        return 0;
    auto* server = static_cast<WebSocketServer*>(lws_context_user(lws_get_context(connection)));
    if (server == nullptr)
        return 0;
    WebSocketEvent event{};
    event.reason = mapping->meaning;
    event.connection = reinterpret_cast<WebSocketConnection*>(connection);
    event.connectionUser = static_cast<void**>(user);
    // For the other reasons data stays null and length 0, so a pong's payload does not reach the
    // handler.
    if (event.reason == WebSocketReason::DataReceived) {
        event.data = static_cast<const uint8_t*>(in);
        event.length = static_cast<uint32_t>(length);
        event.finalPiece = lws_is_final_fragment(connection) != 0;
    }
    return server->handler(server->user, event);
}

}  // namespace

WebSocketServer* CreateWebSocketServer(const char* interfaceText, uint16_t port, WebSocketHandler handler, void* user)
{
    auto* server = NewLabelled<WebSocketServer>(Label80);
    server->handler = handler;
    server->user = user;
    server->protocols[0] = lws_protocols{};
    server->protocols[0].name = ProtocolName;
    server->protocols[0].callback = &ProtocolCallback;
    // Room for the handler's word of each connection.
    server->protocols[0].per_session_data_size = sizeof(void*);
    // A message of 40000 bytes therefore needs at least three pieces, such as 16384, 16384 and
    // 7232.
    server->protocols[0].rx_buffer_size = WebSocketReceivePiece;
    // The zeroed entry ends the list; the library reads entries until one has no name.
    server->protocols[1] = lws_protocols{};

    lws_context_creation_info info{};
    info.port = port;
    info.iface = interfaceText != nullptr && interfaceText[0] != '\0' ? interfaceText : nullptr;
    info.protocols = server->protocols;
    info.user = server;
    // The value -1 keeps the process's group and user; the zeroed structure would otherwise name
    // id 0.
    info.gid = -1;
    info.uid = -1;
    server->context = lws_create_context(&info);
    if (server->context == nullptr) {
        ReportAt(FormatString("The WebSocket library cannot serve %s port %u", info.iface != nullptr ? info.iface : "any",
                              port)
                     .c_str(),
                 ReportMode::Log);
        DeleteLabelled(server, Label80);
        return nullptr;
    }
    return server;
}

void DestroyWebSocketServer(WebSocketServer* server)
{
    if (server == nullptr)
        return;
    // The context goes first: closing connections still calls the handler through server, and the
    // library still reads its protocol list. The handler's user data must be alive until this
    // returns.
    lws_context_destroy(server->context);
    DeleteLabelled(server, Label80);
}

void SetWebSocketLogLevel(int32_t level)
{
    // The null function leaves the library's present log output in place and changes only the
    // level.
    lws_set_log_level(level, nullptr);
}

void ServiceWebSocketServer(WebSocketServer* server)
{
    // A negative time-out returns at once; any other is ignored and the call sleeps until an
    // event.
    lws_service(server->context, -1);
}

void RequestWebSocketWritable(WebSocketConnection* connection)
{
    lws_callback_on_writable(reinterpret_cast<lws*>(connection));
}

bool WriteWebSocketMessage(WebSocketConnection* connection, uint8_t* bytes, uint32_t length, WebSocketWriteMode mode)
{
    // Any mode but Ping is sent as binary. The WebSocket standard limits a ping's payload to 125
    // bytes.
    const lws_write_protocol protocol = mode == WebSocketWriteMode::Ping ? LWS_WRITE_PING : LWS_WRITE_BINARY;
    const int written = lws_write(reinterpret_cast<lws*>(connection), bytes, length, protocol);
    // lws_write answers -1 on failure. The cast keeps the comparison signed: as an unsigned
    // number, -1 would be 4294967295 and pass for a complete write of 100 bytes.
    return written >= static_cast<int>(length);
}
