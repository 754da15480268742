#pragma once
// The WebSocket server layer: a thin layer over libwebsockets with exactly what the
// transport's WebSocket host needs. One server context listens on an interface and port and
// sends every connection's events to one handler with the caller's user data. The layer has
// no thread: the context is serviced, written to and destroyed on the thread that services it
// (the transport's worker); only CreateWebSocketServer and DestroyWebSocketServer may also run
// on another thread while no one services the context.
//
// The library's own callback reasons are mapped onto five meanings (WebSocketReason); every
// other reason is answered 0 without reaching the handler. Messages come in order, in pieces of
// at most WebSocketReceivePiece bytes (a peer's own fragments are cut further): each piece says
// whether it is the last of its message, and the handler joins them.

#include <cstdint>

// Handles of the library's objects, opaque to callers.
struct WebSocketServer;
struct WebSocketConnection;

enum class WebSocketReason : int32_t {
    Established = 0,
    Closed = 4,
    DataReceived = 6,
    Activity = 8,  // the peer showed it is alive (a pong)
    Writable = 10,
};
constexpr uint32_t WebSocketReasonCount = 5;

enum class WebSocketWriteMode : int32_t {
    Binary = 1,
    Ping = 5,
};

// Bytes a written buffer must keep free in front of its first byte, for the library's frame
// header (libwebsockets' LWS_PRE; the layer checks the value against the library's).
constexpr uint32_t WebSocketFrontRoom = 16;
// The largest piece of a message the library hands over at once (bytes).
constexpr uint32_t WebSocketReceivePiece = 16384;

struct WebSocketEvent {
    WebSocketReason reason;
    WebSocketConnection* connection;
    // The connection's own word: null at Established, then whatever the handler stored in it.
    void** connectionUser;
    // DataReceived only: one piece of a message, and whether the message ends with it.
    const uint8_t* data;
    uint32_t length;
    bool finalPiece;
};

// Answers 0, or -1 to have the library close the connection.
using WebSocketHandler = int32_t (*)(void* user, const WebSocketEvent& event);

// A server context listening on the interface address text (null or empty: every interface)
// and port, without TLS. Null after a log line when the library refuses (the port taken, a bad
// address).
WebSocketServer* CreateWebSocketServer(const char* interfaceText, uint16_t port, WebSocketHandler handler, void* user);
// Closes every connection (Closed reaches the handler for each) and frees the context.
void DestroyWebSocketServer(WebSocketServer* server);
// The library's log level bits; 1 keeps only its errors.
void SetWebSocketLogLevel(int32_t level);
// Serves what is pending on the context's sockets without waiting.
void ServiceWebSocketServer(WebSocketServer* server);
// Asks for a Writable event of the connection at the next service.
void RequestWebSocketWritable(WebSocketConnection* connection);
// Writes length bytes at bytes as one message; the WebSocketFrontRoom bytes before bytes must be
// writable. Only from a Writable event. False when the library could not write it all.
bool WriteWebSocketMessage(WebSocketConnection* connection, uint8_t* bytes, uint32_t length, WebSocketWriteMode mode);
