#pragma once
// A small HTTP/1.1 server on 127.0.0.1 that a test or benchmark starts on an ephemeral
// port: scripted routes (status, headers, body, with a length or chunked or closed at the
// end, trickled, cut short, redirects), a record of every request it received, a proxy
// mode that answers absolute-URI requests and records them, and a TLS mode through libssl.
//
// Threads: one accept thread and one thread per connection; routes are set before the
// requests that use them, the record is read under the server's lock.

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace HttpTest {

enum class Framing {
    Length,   // Content-Length of the body (or of lengthValue)
    Chunked,  // chunks of pieceSize bytes (all of it when 0)
    Close,    // no length: the connection closes after the body
};

struct Route {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    // Shared so that large bodies are not copied per request.
    std::shared_ptr<const std::string> body = std::make_shared<const std::string>();
    Framing framing = Framing::Length;
    // Sent as the Content-Length value in place of the body's size (lying lengths).
    std::optional<std::string> lengthValue;
    // Body pieces of this many bytes (0: one piece), pausePerPieceMs between them.
    size_t pieceSize = 0;
    int pausePerPieceMs = 0;
    // The connection closes after this many body bytes (the rest is never sent).
    std::optional<size_t> cutAfter;

    static Route Text(int status, std::string reason, std::string body);
    static Route Redirect(int status, std::string location);
};

struct ReceivedRequest {
    std::string method;
    std::string target;  // as sent: a path, or an absolute URI through a proxy
    std::vector<std::string> headerLines;  // "Name: value", in arrival order
    std::string body;

    // The value of the first header of that name (ASCII case ignored); none when absent.
    std::optional<std::string> Header(const std::string& name) const;
};

// Certificates made at test time with the openssl command in a temporary folder: a test
// authority, a certificate for 127.0.0.1 signed by it, a self-signed one for 127.0.0.1 and
// one for another name signed by the authority.
struct TestCertificates {
    std::string folder;
    std::string authority;  // PEM of the test authority
    std::string goodCertificate, goodKey;
    std::string selfSignedCertificate, selfSignedKey;
    std::string otherNameCertificate, otherNameKey;

    // Made once per process; empty folder when the openssl command failed.
    static const TestCertificates& Get();
};

class Server {
public:
    enum class Mode { Plain, Tls, Proxy };

    // Tls: serves the certificate and key files given.
    explicit Server(Mode mode = Mode::Plain, std::string certificate = {}, std::string key = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool Started() const { return listener >= 0; }
    uint16_t Port() const { return port; }
    // http:// (https:// in TLS mode) 127.0.0.1:port and the path.
    std::string Url(const std::string& path) const;
    // Unknown paths answer 404 "Not Found". In proxy mode the path of the absolute URI picks.
    void SetRoute(const std::string& path, Route route);
    std::vector<ReceivedRequest> Requests() const;
    int ConnectionCount() const { return connections.load(); }
    void Stop();

private:
    struct Connection;
    void AcceptLoop();
    void Serve(int socket);
    bool Answer(Connection& connection, const ReceivedRequest& request);
    std::shared_ptr<const Route> Find(const std::string& target) const;

    Mode mode;
    int listener = -1;
    uint16_t port = 0;
    SSL_CTX* tls = nullptr;
    std::atomic<bool> stopping{false};
    std::atomic<int> connections{0};
    mutable std::mutex lock;
    std::vector<std::pair<std::string, std::shared_ptr<const Route>>> routes;
    std::vector<ReceivedRequest> received;
    std::vector<std::thread> workers;
    std::thread acceptor;
};

// A loopback port that nothing listens on (bound and closed again).
uint16_t ClosedPort();

// Unsets the engine's proxy variables and libcurl's conventional ones, so that transfers go
// straight to the loopback server.
void ClearProxyVariables();

}  // namespace HttpTest
