/*
 * Runs a small HTTP/1.1 server on the loopback address, optionally over TLS, that answers from a
 * table of routes and records what it receives. One thread accepts connections and starts a worker
 * for each; a worker reads a request, records it and answers it until either side ends the
 * connection. The mutex guards the routes, the records and the list of workers, and an atomic flag
 * that the threads keep checking ends them. Helpers create certificates with the openssl command,
 * pick a port with no listener and clear the proxy variables.
 */
#include "tests/modules/web/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "modules/web/http_proxy.h"

namespace HttpTest {
namespace {

// Waiting threads look at the stop flag at this interval, so it also sets roughly how long Stop
// may take on idle connections.
constexpr int PollMilliseconds = 50;
constexpr size_t MaxHeaderBytes = 64 * 1024;

bool SameNoCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first, since std::equal would otherwise read past a shorter b. The
    // casts are needed because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace

Route Route::Text(int status, std::string reason, std::string body)
{
    Route route;
    route.status = status;
    route.reason = std::move(reason);
    route.body = std::make_shared<const std::string>(std::move(body));
    return route;
}

Route Route::Redirect(int status, std::string location)
{
    // Clients go by the number and not by the phrase, so every status but 301 shares "Found".
    Route route = Text(status, status == 301 ? "Moved Permanently" : "Found", "");
    route.headers.emplace_back("Location", std::move(location));
    return route;
}

std::optional<std::string> ReceivedRequest::Header(const std::string& name) const
{
    // The first matching line wins and lines without a colon are skipped. An absent header gives
    // nullopt, while one with no value gives an empty string.
    for (const std::string& line : headerLines) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && SameNoCase(line.substr(0, colon), name))
            return Trimmed(line.substr(colon + 1));
    }
    return std::nullopt;
}

// ===== Certificates ==============================================================================

namespace {

// The command goes through the shell with its output discarded, so the exit status is all that the
// caller learns.
bool RunCommand(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

TestCertificates MakeCertificates()
{
    TestCertificates made;
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/engine_http_tls_XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return made;
    const std::string folder = pattern;
    const std::string config = folder + "/openssl.cnf";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // openssl reads the file.
    std::ofstream(config) << "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = Engine Test\n"
                             "[authority]\nbasicConstraints = critical,CA:TRUE\n"
                             "keyUsage = critical,keyCertSign,cRLSign\nsubjectKeyIdentifier = hash\n"
                             "[loopback]\nbasicConstraints = CA:FALSE\n"
                             "keyUsage = critical,digitalSignature,keyEncipherment\nextendedKeyUsage = serverAuth\n"
                             "subjectAltName = IP:127.0.0.1\n"
                             "[othername]\nbasicConstraints = CA:FALSE\n"
                             "keyUsage = critical,digitalSignature,keyEncipherment\nextendedKeyUsage = serverAuth\n"
                             "subjectAltName = DNS:other.invalid\n";
    // The option -nodes leaves the keys without a passphrase, so neither openssl nor the server
    // stops to ask for one.
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const auto path = [&](const char* name) { return folder + "/" + name; };
    // The name extensions are added in the signing step through -extfile; they are not taken from
    // the request file.
    const auto signedLeaf = [&](const char* name, const char* section, const char* subject) {
        const std::string csr = path(name) + ".csr";
        return RunCommand("openssl req -new" + key + " -keyout " + path(name) + ".key -out " + csr + " -config " +
                          config + " -subj " + subject) &&
               RunCommand("openssl x509 -req -in " + csr + " -CA " + path("authority.pem") + " -CAkey " +
                          path("authority.key") + " -CAcreateserial -days 2 -out " + path(name) + ".pem -extfile " +
                          config + " -extensions " + section);
    };
    // The order matters: the authority's key and certificate must exist before the two leaves are
    // signed with them, and the chain stops at the first failure.
    const bool ok =
        RunCommand("openssl req -x509 -new" + key + " -keyout " + path("authority.key") + " -out " +
                   path("authority.pem") + " -days 2 -config " + config +
                   " -extensions authority -subj /CN=Engine_Test_Authority") &&
        signedLeaf("good", "loopback", "/CN=127.0.0.1") && signedLeaf("other", "othername", "/CN=other.invalid") &&
        RunCommand("openssl req -x509 -new" + key + " -keyout " + path("self.key") + " -out " + path("self.pem") +
                   " -days 2 -config " + config + " -extensions loopback -subj /CN=127.0.0.1");
    if (!ok)
        return made;
    made.folder = folder;
    made.authority = path("authority.pem");
    made.goodCertificate = path("good.pem");
    made.goodKey = path("good.key");
    made.selfSignedCertificate = path("self.pem");
    made.selfSignedKey = path("self.key");
    made.otherNameCertificate = path("other.pem");
    made.otherNameKey = path("other.key");
    return made;
}

}  // namespace

const TestCertificates& TestCertificates::Get()
{
    // The static is built once per process, on first use, and C++ makes that safe across threads.
    // A failed attempt is kept as well and not repeated.
    static const TestCertificates certificates = MakeCertificates();
    return certificates;
}

// ===== Connections ===============================================================================

struct Server::Connection {
    int socket = -1;
    SSL* tls = nullptr;
    // Points to the server's own flag; Stop joins the workers before the server goes, so it
    // outlives the connection.
    const std::atomic<bool>* stopping = nullptr;
    std::string pending;  // bytes read past the current request

    ~Connection()
    {
        // The TLS shutdown still writes to the socket, so it has to come before the close.
        // SSL_free does not close a descriptor set with SSL_set_fd, which is why the socket is
        // closed separately.
        if (tls != nullptr) {
            SSL_shutdown(tls);
            SSL_free(tls);
        }
        if (socket >= 0)
            close(socket);
    }

    // Waits for readable data while the server runs; then reads some.
    long ReadSome(char* destination, size_t size)
    {
        while (!stopping->load()) {
            // Bytes that TLS has already decrypted no longer make the socket readable. Without
            // this test, poll would wait for data that has in fact arrived.
            if (tls == nullptr || SSL_pending(tls) == 0) {
                pollfd poller{socket, POLLIN, 0};
                const int ready = poll(&poller, 1, PollMilliseconds);
                if (ready < 0)
                    return -1;
                if (ready == 0)
                    continue;
            }
            if (tls != nullptr) {
                const int n = SSL_read(tls, destination, int(std::min<size_t>(size, 1 << 20)));
                // An orderly end and an error both become -1, so callers only need to test for a
                // positive count.
                return n > 0 ? n : -1;
            }
            const ssize_t n = recv(socket, destination, size, 0);
            return n > 0 ? long(n) : -1;
        }
        return -1;
    }

    bool WriteAll(const char* data, size_t size)
    {
        // A write may take only part of the data, so the loop goes on with the rest. The stop flag
        // is looked at before each part.
        while (size > 0) {
            if (stopping->load())
                return false;
            long n = 0;
            if (tls != nullptr)
                n = SSL_write(tls, data, int(std::min<size_t>(size, 1 << 20)));
            else
                n = long(send(socket, data, size, MSG_NOSIGNAL));
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }
    bool WriteAll(const std::string& text) { return WriteAll(text.data(), text.size()); }

    // One request: false at the end of the connection or on bad input.
    bool ReadRequest(ReceivedRequest& request)
    {
        char piece[16384];
        size_t headerEnd = std::string::npos;
        // Bytes left over from the previous read are searched first, so a request that arrived
        // together with the one before it needs no new read.
        while ((headerEnd = pending.find("\r\n\r\n")) == std::string::npos) {
            if (pending.size() > MaxHeaderBytes)
                return false;
            const long n = ReadSome(piece, sizeof(piece));
            if (n <= 0)
                return false;
            pending.append(piece, size_t(n));
        }
        const std::string head = pending.substr(0, headerEnd);
        // The 4 is the length of the blank line's "\r\n\r\n"; what remains is the body or its
        // beginning.
        pending.erase(0, headerEnd + 4);
        size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const size_t firstSpace = requestLine.find(' ');
        // If there was no first space, npos + 1 wraps to 0 and this search merely starts at the
        // front; the next check rejects the line.
        const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
        if (firstSpace == std::string::npos || secondSpace == std::string::npos)
            return false;
        request.method = requestLine.substr(0, firstSpace);
        request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        // Each round starts 2 characters after the last line break. The head was cut before its
        // final break, so the last header line finds no further one: it takes the rest and ends
        // the loop.
        while (lineEnd != std::string::npos) {
            const size_t begin = lineEnd + 2;
            lineEnd = head.find("\r\n", begin);
            request.headerLines.push_back(head.substr(begin, lineEnd == std::string::npos ? std::string::npos
                                                                                           : lineEnd - begin));
        }
        const std::optional<std::string> length = request.Header("Content-Length");
        // The body is measured by Content-Length alone, and without that line it is empty.
        const size_t bodySize = length ? size_t(std::strtoull(length->c_str(), nullptr, 10)) : 0;
        while (pending.size() < bodySize) {
            const long n = ReadSome(piece, sizeof(piece));
            if (n <= 0)
                return false;
            pending.append(piece, size_t(n));
        }
        // Only the announced bytes are taken; anything after them stays in pending for the next
        // call.
        request.body = pending.substr(0, bodySize);
        pending.erase(0, bodySize);
        return true;
    }
};

// ===== Server ====================================================================================

Server::Server(Mode serverMode, std::string certificate, std::string key) : mode(serverMode)
{
    if (mode == Mode::Tls) {
        // libssl writes with write(), not send(MSG_NOSIGNAL): a client that hangs up while
        // the server writes must not end the process.
        std::signal(SIGPIPE, SIG_IGN);
        // Any return from here on before the thread starts leaves a server that is not listening.
        // The destructor still frees the context.
        tls = SSL_CTX_new(TLS_server_method());
        if (tls == nullptr || SSL_CTX_use_certificate_chain_file(tls, certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls, key.c_str(), SSL_FILETYPE_PEM) != 1)
            return;
    }
    const int socketHandle = socket(AF_INET, SOCK_STREAM, 0);
    if (socketHandle < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Binding to loopback keeps the server out of reach of other machines. Port 0 lets the system
    // pick a free port, which getsockname then reads back, so test processes running side by side
    // don't collide.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(socketHandle, 64) != 0 ||
        getsockname(socketHandle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(socketHandle);
        return;
    }
    // The accept thread reads the listener, so it has to be set before that thread starts.
    listener = socketHandle;
    port = ntohs(address.sin_port);
    acceptor = std::thread([this] { AcceptLoop(); });
}

Server::~Server()
{
    Stop();
    if (tls != nullptr)
        SSL_CTX_free(tls);
}

void Server::Stop()
{
    // The order matters. With the flag set and the acceptor joined, no new worker can be added, so
    // the list swapped out below is complete. The workers are joined outside the lock because they
    // need it themselves to record requests and look up routes.
    stopping.store(true);
    if (acceptor.joinable())
        acceptor.join();
    std::vector<std::thread> running;
    {
        std::lock_guard<std::mutex> hold(lock);
        running.swap(workers);
    }
    for (std::thread& worker : running)
        worker.join();
    // The exchange leaves -1 behind, so a second call, such as the destructor's after an explicit
    // Stop, does not close the descriptor again.
    if (listener >= 0)
        close(std::exchange(listener, -1));
}

std::string Server::Url(const std::string& path) const
{
    return std::string(mode == Mode::Tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + path;
}

void Server::SetRoute(const std::string& path, Route route)
{
    // A route is shared and constant: replacing it swaps the pointer, and a worker in the middle
    // of an answer keeps the old one to its end.
    auto shared = std::make_shared<const Route>(std::move(route));
    std::lock_guard<std::mutex> hold(lock);
    for (auto& [known, value] : routes) {
        if (known == path) {
            value = shared;
            return;
        }
    }
    routes.emplace_back(path, shared);
}

std::vector<ReceivedRequest> Server::Requests() const
{
    // The caller gets a copy taken under the lock, so it can read on while workers add more
    // requests.
    std::lock_guard<std::mutex> hold(lock);
    return received;
}

std::shared_ptr<const Route> Server::Find(const std::string& target) const
{
    std::string path = target;
    // An absolute URI (through a proxy) is matched by its path.
    if (const size_t scheme = path.find("://"); scheme != std::string::npos) {
        const size_t slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    std::lock_guard<std::mutex> hold(lock);
    for (const auto& [known, route] : routes) {
        if (known == path)
            return route;
    }
    // An unknown path gets a 404 route, so the result is never null and Answer can use it without
    // a check.
    return std::make_shared<const Route>(Route::Text(404, "Not Found", "missing"));
}

void Server::AcceptLoop()
{
    while (!stopping.load()) {
        pollfd poller{listener, POLLIN, 0};
        // A time-out and an error are treated alike: go round again and look at the stop flag.
        if (poll(&poller, 1, PollMilliseconds) <= 0)
            continue;
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        connections.fetch_add(1);
        std::lock_guard<std::mutex> hold(lock);
        workers.emplace_back([this, client] { Serve(client); });
    }
}

void Server::Serve(int socketHandle)
{
    Connection connection;
    // The connection now owns the socket, and its destructor closes it on every way out of this
    // function.
    connection.socket = socketHandle;
    connection.stopping = &stopping;
    if (tls != nullptr) {
        connection.tls = SSL_new(tls);
        SSL_set_fd(connection.tls, socketHandle);
        // A client that refuses the certificate ends the handshake: nothing is served.
        if (SSL_accept(connection.tls) != 1) {
            ERR_clear_error();
            return;
        }
    }
    ReceivedRequest request;
    while (connection.ReadRequest(request)) {
        {
            // The request is recorded before it is answered. A client that has its response can
            // therefore rely on finding the request in Requests, which the tests do right after a
            // run.
            std::lock_guard<std::mutex> hold(lock);
            received.push_back(request);
        }
        if (!Answer(connection, request))
            return;
        // ReadRequest appends header lines, so the next request has to start from an empty object.
        request = ReceivedRequest{};
    }
}

bool Server::Answer(Connection& connection, const ReceivedRequest& request)
{
    const std::shared_ptr<const Route> route = Find(request.target);
    const std::string& body = *route->body;
    // The result tells Serve whether to read another request. A body that ends with the
    // connection, or is cut on purpose, leaves no way to go on.
    const bool closes = route->framing == Framing::Close || route->cutAfter.has_value();
    std::string head = "HTTP/1.1 " + std::to_string(route->status) + " " + route->reason + "\r\n";
    for (const auto& [name, value] : route->headers)
        head += name + ": " + value + "\r\n";
    // A set lengthValue replaces the true size, so a route can announce a length that differs from
    // its body. With Close framing the line appears only if the route sets it.
    if (route->framing == Framing::Length)
        head += "Content-Length: " + route->lengthValue.value_or(std::to_string(body.size())) + "\r\n";
    else if (route->framing == Framing::Chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (route->lengthValue)
        head += "Content-Length: " + *route->lengthValue + "\r\n";
    if (closes)
        head += "Connection: close\r\n";
    head += "\r\n";
    if (!connection.WriteAll(head))
        return false;
    // The answer to HEAD has the same header lines as one to GET, including the length, but no
    // body bytes may follow.
    if (request.method == "HEAD")
        return !closes;

    // With a body of 1000 bytes and cutAfter 10, only 10 are sent while the head has already
    // announced 1000.
    const size_t sent = std::min(body.size(), route->cutAfter.value_or(body.size()));
    // A piece size of 0 sends everything at once, and the lower bound of 1 keeps the step from
    // being zero.
    const size_t piece = route->pieceSize != 0 ? route->pieceSize : std::max<size_t>(sent, 1);
    for (size_t at = 0; at < sent; at += piece) {
        const size_t n = std::min(piece, sent - at);
        if (route->framing == Framing::Chunked) {
            char size[32];
            // Chunk sizes are written in hexadecimal: a piece of 100 bytes starts with "64".
            std::snprintf(size, sizeof(size), "%zx\r\n", n);
            if (!connection.WriteAll(size) || !connection.WriteAll(body.data() + at, n) || !connection.WriteAll("\r\n"))
                return false;
        } else if (!connection.WriteAll(body.data() + at, n)) {
            return false;
        }
        // The pause falls between pieces and not after the last, so 4 pieces take 3 pauses.
        if (route->pausePerPieceMs > 0 && at + n < sent)
            std::this_thread::sleep_for(std::chrono::milliseconds(route->pausePerPieceMs));
    }
    // The zero-sized chunk marks the end of the body. A cut route leaves it out, so the client can
    // tell that the body is incomplete.
    if (route->framing == Framing::Chunked && !route->cutAfter && !connection.WriteAll("0\r\n\r\n"))
        return false;
    return !closes;
}

uint16_t ClosedPort()
{
    const int socketHandle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The zeroed address asks for any free port. The socket never listens, and after the close a
    // connection to that port is refused.
    bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(socketHandle, reinterpret_cast<sockaddr*>(&address), &length);
    close(socketHandle);
    return ntohs(address.sin_port);
}

void ClearProxyVariables()
{
    // libcurl takes proxies from the environment by itself, so a setting on the machine running
    // the tests could otherwise send the loopback requests elsewhere.
    for (const char* name : {HttpProxy::ProxyVariable, HttpProxy::BypassVariable, "http_proxy", "HTTP_PROXY",
                             "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        unsetenv(name);
}

}  // namespace HttpTest
