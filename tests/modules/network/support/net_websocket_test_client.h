/*
 * Gives the tests one client that takes part in the WebSocket protocol and one that falls silent
 * after the handshake. In the first, public calls change queues and flags under the mutex and wake
 * the service thread, which does the connecting, writing and receiving inside library callbacks
 * and signals the waiting test through a condition variable. The second has no thread: its socket
 * is read when the test calls it.
 */
#pragma once
// WebSocket clients for the WebSocket host's tests, both on 127.0.0.1.
//
// NetWebSocketTestClient is built on libwebsockets' client API and runs in a thread of its own
// with its own library context; it answers the host's pings by itself. The test thread queues
// messages (whole, or as several WebSocket fragments) and reads what arrived; the two meet
// under one mutex, and the test thread wakes the client's service with lws_cancel_service.
//
// NetSilentWebSocketClient is a plain TCP socket that completes the opening handshake and then
// never sends a byte, as a peer that went away without closing would.

#include <arpa/inet.h>
#include <libwebsockets.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A TCP port on 127.0.0.1 that was free a moment ago.
inline uint16_t NetFreeLoopbackPort()
{
    // Binding to port 0 makes the system choose, and getsockname reads the choice back. Closing
    // the socket releases the number so that the host can bind it, but nothing reserves it in
    // between.
    const int handle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    close(handle);
    return ntohs(address.sin_port);
}

class NetWebSocketTestClient {
public:
    explicit NetWebSocketTestClient(uint16_t port) : port(port)
    {
        thread = std::thread([this] { Run(); });
    }
    ~NetWebSocketTestClient()
    {
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            stopping = true;
        }
        // Without the wake the thread could stay blocked in lws_service and the join would not
        // return. If the context does not exist yet, Wake does nothing and Run sees the flag
        // before its first service call.
        Wake();
        thread.join();
    }
    NetWebSocketTestClient(const NetWebSocketTestClient&) = delete;
    NetWebSocketTestClient& operator=(const NetWebSocketTestClient&) = delete;

    bool WaitConnected(uint32_t ms = 5000)
    {
        std::unique_lock<std::recursive_mutex> lock(mutex);
        // Waiting for closed as well makes a refused connection fail at once instead of after the
        // full timeout. Since connected is never reset, a connection that opened and has since
        // closed still returns true.
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return connected || closed; }) &&
               connected;
    }
    bool WaitClosed(uint32_t ms = 5000)
    {
        std::unique_lock<std::recursive_mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return closed; });
    }
    // Sends bytes as one binary message, in WebSocket fragments of at most pieceSize bytes
    // (0: one frame).
    void Send(std::vector<uint8_t> bytes, uint32_t pieceSize = 0)
    {
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            outgoing.push_back(Outgoing{std::move(bytes), pieceSize, 0});
        }
        Wake();
    }
    // The next whole message the host sent, or false after ms.
    bool WaitMessage(std::vector<uint8_t>& message, uint32_t ms = 5000)
    {
        std::unique_lock<std::recursive_mutex> lock(mutex);
        // Looks at the queue alone, so messages that arrived before a close can still be taken
        // afterwards, and a close with an empty queue runs to the timeout.
        if (!changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !messages.empty(); }))
            return false;
        message = std::move(messages.front());
        messages.pop_front();
        return true;
    }
    size_t MessageCount()
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        return messages.size();
    }
    void Close()
    {
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            // Messages already queued go out first: the writeable callback closes only once
            // outgoing is empty.
            closeRequested = true;
        }
        Wake();
    }

private:
    struct Outgoing {
        std::vector<uint8_t> bytes;
        uint32_t pieceSize;
        size_t written;
    };

    void Wake()
    {
        // The lock keeps the context alive during the call, because Run sets the pointer to null
        // under the same lock before destroying it.
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (context != nullptr)
            lws_cancel_service(context);
    }

    static int Callback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t length)
    {
        // The library calls a plain function, so the object is recovered from the context's user
        // pointer, which Run sets through info.user.
        auto* client = static_cast<NetWebSocketTestClient*>(lws_context_user(lws_get_context(wsi)));
        if (client == nullptr)
            return 0;
        return client->Handle(wsi, reason, static_cast<const uint8_t*>(in), length);
    }

    int Handle(lws* wsi, lws_callback_reasons reason, const uint8_t* in, size_t length)
    {
        std::unique_lock<std::recursive_mutex> lock(mutex);
        switch (reason) {
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
            connected = true;
            changed.notify_all();
            return 0;
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
        case LWS_CALLBACK_CLIENT_CLOSED:
            closed = true;
            connection = nullptr;
            changed.notify_all();
            return 0;
        case LWS_CALLBACK_CLIENT_RECEIVE:
            // One message can take several callbacks, either as fragments or because it exceeds
            // the receive buffer. The pieces collect in joining until the library reports the last
            // one, so WaitMessage never sees a partial message.
            joining.insert(joining.end(), in, in + length);
            if (lws_is_final_fragment(wsi)) {
                messages.push_back(std::move(joining));
                joining.clear();
                changed.notify_all();
            }
            return 0;
        case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
            // lws_cancel_service leads here on the service thread, where asking for a writeable
            // callback is allowed; the test thread must not ask itself. This event does not belong
            // to the connection, so the stored pointer is used instead of wsi.
            if (connection != nullptr && (!outgoing.empty() || closeRequested))
                lws_callback_on_writable(connection);
            return 0;
        case LWS_CALLBACK_CLIENT_WRITEABLE: {
            // Returning -1 tells the library to close the connection, after which the closed
            // callback wakes WaitClosed.
            if (outgoing.empty())
                return closeRequested ? -1 : 0;
            Outgoing& next = outgoing.front();
            const size_t left = next.bytes.size() - next.written;
            // Takes the rest of the message or one piece, whichever is smaller. Ten bytes with
            // pieceSize 4 go out as 4, 4 and 2: first holds for the opening piece and final for
            // the last. An empty message gives a piece of 0 with both true, so one empty frame is
            // sent.
            const size_t piece = next.pieceSize == 0 || left < next.pieceSize ? left : next.pieceSize;
            const bool first = next.written == 0;
            const bool final = next.written + piece == next.bytes.size();
            // The library writes the frame header into the LWS_PRE bytes in front of the payload,
            // so that room must exist and the pointer passed to lws_write must lie behind it.
            std::vector<uint8_t> frame(LWS_PRE + piece);
            std::copy(next.bytes.begin() + static_cast<ptrdiff_t>(next.written),
                      next.bytes.begin() + static_cast<ptrdiff_t>(next.written + piece), frame.begin() + LWS_PRE);
            const int flags = lws_write_ws_flags(LWS_WRITE_BINARY, first, final);
            lws_write(wsi, frame.data() + LWS_PRE, piece, static_cast<lws_write_protocol>(flags));
            next.written += piece;
            if (final)
                outgoing.pop_front();
            // The library expects one write per writeable callback, so the next piece, the next
            // message or the close needs a new request.
            if (!outgoing.empty() || closeRequested)
                lws_callback_on_writable(wsi);
            return 0;
        }
        default:
            return 0;
        }
    }

    void Run()
    {
        // Level 1 leaves just error messages. The setting is global to the process, so it affects
        // other library contexts as well.
        lws_set_log_level(1, nullptr);
        protocols[0] = lws_protocols{};
        protocols[0].name = "test-client";
        protocols[0].callback = &Callback;
        protocols[0].rx_buffer_size = 4096;
        // The zeroed entry marks the end of the protocol list for the library.
        protocols[1] = lws_protocols{};
        lws_context_creation_info info{};
        info.port = CONTEXT_PORT_NO_LISTEN;
        info.protocols = protocols;
        info.user = this;
        // An id of -1 tells the library not to change group or user.
        info.gid = -1;
        info.uid = -1;
        lws_context* created = lws_create_context(&info);
        lws_client_connect_info connect{};
        connect.context = created;
        connect.address = "127.0.0.1";
        connect.port = port;
        connect.path = "/";
        connect.host = "127.0.0.1";
        connect.origin = "127.0.0.1";
        // Must equal protocols[0].name, as this is how the library finds the callback for the
        // connection.
        connect.local_protocol_name = "test-client";
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            context = created;
            // Made under the lock so that the test thread never sees the context without the
            // result of the connect attempt. A failure may call Handle from inside this call,
            // which takes the same mutex again.
            connection = lws_client_connect_via_info(&connect);
            if (connection == nullptr) {
                closed = true;
                changed.notify_all();
            }
        }
        while (true) {
            {
                std::lock_guard<std::recursive_mutex> lock(mutex);
                if (stopping)
                    break;
            }
            // Blocks until there is socket activity, a library timer or a cancel. The mutex is
            // free at this point, so the test thread can queue work meanwhile.
            lws_service(created, 0);
        }
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            // Cleared before the destroy so that a late Wake finds null. The destroy runs without
            // the lock and may still call Handle for the closing connection.
            context = nullptr;
        }
        lws_context_destroy(created);
    }

    uint16_t port;
    // A member rather than a local of Run, since the library keeps using the array for as long as
    // the context lives.
    lws_protocols protocols[2];
    // Recursive: the library calls back into Handle from inside calls made under the lock.
    std::recursive_mutex mutex;
    // The _any variant is needed because std::condition_variable works with std::mutex alone.
    std::condition_variable_any changed;
    lws_context* context = nullptr;
    lws* connection = nullptr;
    bool connected = false;
    bool closed = false;
    bool stopping = false;
    bool closeRequested = false;
    std::deque<Outgoing> outgoing;
    std::deque<std::vector<uint8_t>> messages;
    std::vector<uint8_t> joining;
    std::thread thread;
};

class NetSilentWebSocketClient {
public:
    // Blocks until the handshake has ended one way or the other. A failed step returns early with
    // handshaken still false, so a test should check Handshaken() first.
    explicit NetSilentWebSocketClient(uint16_t port)
    {
        handle = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            return;
        const std::string request =
            "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the test process.
        if (send(handle, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            return;
        std::string answer;
        // TCP may deliver the answer in pieces, so reading goes on until the blank line that ends
        // the HTTP headers. The 5000 ms limit applies to each read, not to the whole answer.
        while (answer.find("\r\n\r\n") == std::string::npos) {
            char bytes[512];
            const ssize_t got = ReadWithin(bytes, sizeof(bytes), 5000);
            if (got <= 0)
                return;
            answer.append(bytes, static_cast<size_t>(got));
        }
        // rfind with position 0 tests for a prefix: the status must be 101, the switch to
        // WebSocket.
        handshaken = answer.rfind("HTTP/1.1 101", 0) == 0;
    }
    ~NetSilentWebSocketClient() { close(handle); }
    NetSilentWebSocketClient(const NetSilentWebSocketClient&) = delete;
    NetSilentWebSocketClient& operator=(const NetSilentWebSocketClient&) = delete;

    bool Handshaken() const { return handshaken; }
    // Reads (and never answers) what the host sends until it closes the connection; false
    // when it is still open after ms.
    bool WaitClosedByPeer(uint32_t ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            char bytes[512];
            // Short reads of 50 ms keep the overrun past the deadline small. Data is read and
            // dropped because recv reports the close with 0 only after everything sent before it
            // has been taken.
            const ssize_t got = ReadWithin(bytes, sizeof(bytes), 50);
            if (got == 0)
                return true;
            // Errors such as a connection reset also count as closed; the three listed here mean
            // that nothing has arrived yet, so the loop tries again.
            if (got < 0 && errno != EAGAIN && errno != EINTR && errno != ETIMEDOUT)
                return true;
        }
        return false;
    }

private:
    // Bytes read, 0 at the peer's close, -1 (errno ETIMEDOUT) when nothing came within ms.
    ssize_t ReadWithin(char* bytes, size_t size, int ms)
    {
        pollfd polled{handle, POLLIN, 0};
        const int ready = poll(&polled, 1, ms);
        if (ready <= 0) {
            // poll leaves errno alone on a timeout, so a stale value could look like a broken
            // connection to WaitClosedByPeer. A failed poll is reported in the same way.
            errno = ETIMEDOUT;
            return -1;
        }
        return recv(handle, bytes, size, 0);
    }

    int handle = -1;
    bool handshaken = false;
};
