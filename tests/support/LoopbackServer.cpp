/*
 * Implements a one-thread loopback HTTP(S) test server and a DNS responder. The server's
 * constructor takes keys and certificates from a process-wide Authority made on first use, binds a
 * listening socket and starts run. run accepts one connection at a time and hands it to serve,
 * stopping on stop_, on MaxRequests recorded requests or at the deadline. serve reads one request,
 * unwraps a CONNECT tunnel when proxying, records the request under lock_ and writes the handler's
 * reply whole or in timed pieces. The DNS responder polls a UDP socket and a TCP listener on the
 * same port number and builds answers from records_.
 */
#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "support/TempDir.h"

namespace testsupport {

namespace {

// readRequest checks the head size before each read, so a head can pass kMaxHead by up to one
// 4096-byte buffer before it is rejected. A Content-Length above kMaxBody rejects the request
// before any body is read.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 16 * 1024 * 1024;

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

// Turns every certificate-building failure into an exception, so building Authority fails loudly
// instead of yielding a half-made certificate.
void require(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

void addExtension(X509* certificate, X509V3_CTX& context, int nid, const char* value)
{
    // The context names the issuer and the subject, which the "hash" key identifier needs.
    // X509_add_ext stores its own copy, so the local extension is freed afterwards.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr && X509_add_ext(certificate, extension, -1) == 1, "extension");
    X509_EXTENSION_free(extension);
}

// A certificate for KEY named CN, signed by ISSUER (itself when ISSUER is null).
Certificate makeCertificate(EVP_PKEY* key, const char* cn, bool authority, long serial, X509* issuer,
                            EVP_PKEY* issuerKey)
{
    Certificate certificate(X509_new());
    require(certificate != nullptr, "X509_new");
    X509* x = certificate.get();
    // The value 2 is the zero-based encoding of an X.509 v3 certificate, which extensions require.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Validity runs from an hour before now to a day after, which tolerates small clock
    // differences.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Loopback Test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // With no issuer, the issuer name is the subject's own name, the context issuer is the
    // certificate itself and it is signed with its own key, making it self-signed.
    X509_set_issuer_name(x, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer != nullptr ? issuer : x, x, nullptr, nullptr, 0);
    addExtension(x, context, NID_subject_key_identifier, "hash");
    if (authority) {
        addExtension(x, context, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(x, context, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(x, context, NID_basic_constraints, "CA:FALSE");
        addExtension(x, context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(x, context, NID_ext_key_usage, "serverAuth");
    }
    require(X509_sign(x, issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "X509_sign");
    return certificate;
}

// The CA, a leaf it signed and a self-signed leaf, made once per test process.
struct Authority {
    // Keys are generated in member initializers before the constructor body runs, and each
    // certificate is filled in there, after its key exists.
    Key caKey{EVP_EC_gen("P-256")};
    Certificate ca;
    Key leafKey{EVP_EC_gen("P-256")};
    Certificate leaf;
    Key selfKey{EVP_EC_gen("P-256")};
    Certificate self;
    TempDir folder;
    std::string caFile;

    Authority()
    {
        require(caKey && leafKey && selfKey, "key generation");
        ca = makeCertificate(caKey.get(), "Loopback Test CA", true, 1, nullptr, nullptr);
        leaf = makeCertificate(leafKey.get(), "127.0.0.1", false, 2, ca.get(), caKey.get());
        // Uses the same name as the CA-signed leaf but its own key, so a client that trusts only
        // the test CA rejects it. This is the SelfSigned option.
        self = makeCertificate(selfKey.get(), "127.0.0.1", false, 3, nullptr, nullptr);
        caFile = folder.file("test-ca.pem");
        FILE* file = std::fopen(caFile.c_str(), "w");
        require(file != nullptr, "CA file");
        // fclose runs before the check, so the file is closed even when the write failed.
        const bool written = PEM_write_X509(file, ca.get()) == 1;
        require(std::fclose(file) == 0 && written, "CA file write");
    }
};

Authority& authority()
{
    // A function-local static is built on the first call, initialized once even across threads,
    // and lives until exit. Only TLS servers and TestCaFile create it.
    static Authority instance;
    return instance;
}

// Compares bytes case-insensitively for header names, so "content-length" matches
// "Content-Length". The cast keeps negative char values out of tolower.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Strips spaces and tabs from both ends, plus a trailing CR. For example, "  gzip \r" becomes
// "gzip".
std::string trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

// One accepted connection, plain or TLS.
class Connection {
public:
    // Does not own fd: run closes it after serve returns. The destructor only frees the SSL
    // object, sending close-notify first unless the option turned it off.
    Connection(int fd, bool closeNotify) : fd_(fd), closeNotify_(closeNotify) {}
    ~Connection()
    {
        if (ssl_ != nullptr) {
            if (closeNotify_)
                SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // SSL_accept runs the whole handshake on the blocking socket, bounded by the timeouts run
    // sets. On false, serve drops the connection.
    bool startTls(SSL_CTX* context)
    {
        ssl_ = SSL_new(context);
        return ssl_ != nullptr && SSL_set_fd(ssl_, fd_) == 1 && SSL_accept(ssl_) == 1;
    }

    // End of stream, error and timeout all come back as -1, and callers stop on any value that is
    // not positive.
    long read(char* buffer, std::size_t size)
    {
        if (ssl_ != nullptr) {
            const int n = SSL_read(ssl_, buffer, static_cast<int>(size));
            return n > 0 ? n : -1;
        }
        const ssize_t n = ::recv(fd_, buffer, size, 0);
        return n > 0 ? n : -1;
    }

    // False when the peer is gone.
    bool writeAll(std::string_view data)
    {
        while (!data.empty()) {
            // Loops because both send and SSL_write may take only part of the data. MSG_NOSIGNAL
            // keeps a plain send to a closed peer from raising SIGPIPE.
            const long n = ssl_ != nullptr ? SSL_write(ssl_, data.data(), static_cast<int>(data.size()))
                                           : ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    int fd_;
    bool closeNotify_;
    SSL* ssl_ = nullptr;
};

bool readRequest(Connection& connection, RecordedRequest& request)
{
    std::string data;
    std::array<char, 4096> buffer{};
    std::size_t headEnd = std::string::npos;
    // Bytes read past the blank line stay in data and become the start of the body.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxHead)
            return false;
        const long n = connection.read(buffer.data(), buffer.size());
        if (n <= 0)
            return false;
        data.append(buffer.data(), static_cast<std::size_t>(n));
    }
    const std::string head = data.substr(0, headEnd);
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    // The request line splits at its first two spaces: "GET /a?b HTTP/1.1" gives Method "GET" and
    // Target "/a?b". Without two spaces the request is rejected.
    const auto firstBlank = requestLine.find(' ');
    const auto secondBlank = requestLine.find(' ', firstBlank + 1);
    if (firstBlank == std::string::npos || secondBlank == std::string::npos)
        return false;
    request.Method = requestLine.substr(0, firstBlank);
    request.Target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    // Each pass starts two bytes after the previous CRLF. Lines without a colon are skipped, and
    // repeated headers are kept in order.
    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            request.Headers.emplace_back(line.substr(0, colon), trimmed(std::string_view(line).substr(colon + 1)));
    }
    const std::string lengthText = request.Header("Content-Length");
    // With no Content-Length the body is whatever followed the head, and no more is read.
    const std::size_t length = lengthText.empty() ? 0 : std::stoul(lengthText);
    if (length > kMaxBody)
        return false;
    request.Body = data.substr(headEnd + 4);
    // Reads until at least length bytes are in; any extra bytes from the last read stay in Body.
    while (request.Body.size() < length) {
        const long n = connection.read(buffer.data(), buffer.size());
        if (n <= 0)
            return false;
        request.Body.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return true;
}

// A socket of TYPE bound to 127.0.0.1:PORT (any free port when PORT is 0); PORT is set to it.
int loopbackSocket(int type, std::uint16_t& port)
{
    // SOCK_CLOEXEC keeps the descriptor out of processes the test starts.
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("loopback socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // getsockname fetches the port the kernel picked when 0 was asked for.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        throw std::runtime_error("loopback bind");
    }
    port = ntohs(address.sin_port);
    return fd;
}

bool waitReadable(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    // The 20 ms timeout lets run recheck stop_ and the deadline between waits.
    return ::poll(&entry, 1, 20) > 0;
}

} // namespace

std::string RecordedRequest::Header(std::string_view name) const
{
    // The first match wins, and both a missing header and an empty value give "". HasHeader tells
    // the two apart.
    for (const auto& [key, value] : Headers)
        if (equalsIgnoringCase(key, name))
            return value;
    return {};
}

bool RecordedRequest::HasHeader(std::string_view name) const
{
    for (const auto& header : Headers)
        if (equalsIgnoringCase(header.first, name))
            return true;
    return false;
}

std::string HttpReply(int status, std::string_view reason, std::string_view body, const std::vector<std::string>& headers)
{
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    for (const std::string& header : headers)
        reply += header + "\r\n";
    // Content-Length with Connection: close matches serve's one reply per connection.
    // HttpReply(404, "Not Found", "no such page") gives a head with "Content-Length: 12".
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    reply += body;
    return reply;
}

const std::string& TestCaFile() { return authority().caFile; }

struct LoopbackServer::Tls {
    SSL_CTX* context = nullptr;
    // Frees the SSL_CTX when the server goes; OpenSSL's free accepts null when creation failed.
    ~Tls() { SSL_CTX_free(context); }
};

LoopbackServer::LoopbackServer(Handler handler, Options options)
    : handler_(std::move(handler)), options_(options)
{
    // TLS writes to a client that has hung up raise SIGPIPE; the server only needs the error.
    std::signal(SIGPIPE, SIG_IGN);
    // TestCa serves the CA-signed leaf and SelfSigned the self-signed one. Ignoring SIGPIPE
    // affects the whole process.
    if (options_.Tls != Security::Plain) {
        Authority& ca = authority();
        tls_ = std::make_unique<Tls>();
        tls_->context = SSL_CTX_new(TLS_server_method());
        const bool self = options_.Tls == Security::SelfSigned;
        if (tls_->context == nullptr ||
            SSL_CTX_use_certificate(tls_->context, self ? ca.self.get() : ca.leaf.get()) != 1 ||
            SSL_CTX_use_PrivateKey(tls_->context, self ? ca.selfKey.get() : ca.leafKey.get()) != 1)
            throw std::runtime_error("test server TLS context");
    }
    listener_ = loopbackSocket(SOCK_STREAM, port_);
    // port_ starts at 0, so the kernel picks a free port, and Port and BaseUrl report it.
    if (::listen(listener_, 16) != 0) {
        ::close(listener_);
        throw std::runtime_error("test server listen");
    }
    // The thread starts last, once tls_ and listener_ are ready, because run uses both.
    thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer()
{
    Stop();
    ::close(listener_);
}

// run sees stop_ within about one 20 ms poll, and a dripping reply sees it within 10 ms. A second
// call finds the thread no longer joinable and returns.
void LoopbackServer::Stop()
{
    {
        std::lock_guard held(lock_);
        stop_ = true;
    }
    if (thread_.joinable())
        thread_.join();
}

std::string LoopbackServer::BaseUrl() const
{
    return std::string(options_.Tls == Security::Plain ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedRequest> LoopbackServer::Requests() const
{
    std::lock_guard held(lock_);
    // Returns a copy made under the lock, a snapshot that the server thread can keep adding to.
    return requests_;
}

void LoopbackServer::run()
{
    // Lifetime counts from the moment the thread starts.
    const auto deadline = std::chrono::steady_clock::now() + options_.Lifetime;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard held(lock_);
            // Only recorded requests count toward MaxRequests, so connections that fail before a
            // request is read do not.
            if (stop_ || static_cast<int>(requests_.size()) >= options_.MaxRequests)
                return;
        }
        if (!waitReadable(listener_))
            continue;
        // Connections are served one after another on this thread, and further clients wait in the
        // listen backlog.
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // A client that stops talking must not hold the server up for long.
        const timeval limit{2, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        serve(connection);
        ::close(connection);
    }
}

void LoopbackServer::serve(int fd)
{
    Connection connection(fd, options_.CloseNotify);
    // A proxy keeps the outer connection plain even with TLS on; TLS then starts only inside a
    // CONNECT tunnel, after the 200 reply.
    if (tls_ && !options_.Proxy && !connection.startTls(tls_->context))
        return;
    RecordedRequest request;
    if (!readRequest(connection, request))
        return;
    // A proxied request that is not CONNECT reaches the handler directly, its Target being the
    // absolute URL.
    if (options_.Proxy && request.Method == "CONNECT") {
        const std::string target = request.Target;
        const std::string authorization = request.Header("Proxy-Authorization");
        connection.writeAll("HTTP/1.1 200 Connection established\r\n\r\n");
        if (tls_ && !connection.startTls(tls_->context))
            return;
        // Clears the CONNECT request so its headers do not mix into the tunneled request, which is
        // recorded with the CONNECT target and authorization attached.
        request = {};
        if (!readRequest(connection, request))
            return;
        request.TunnelTarget = target;
        request.TunnelAuthorization = authorization;
    }
    {
        // The request is recorded before the handler runs, so Requests shows it even when the
        // handler throws.
        std::lock_guard held(lock_);
        requests_.push_back(request);
    }
    std::string reply;
    try {
        reply = handler_(request);
    } catch (const std::exception& e) {
        // Turns a handler exception into a 500 reply whose body is the exception text.
        reply = HttpReply(500, "Handler Failed", e.what());
    }
    if (options_.DripBytes == 0) {
        connection.writeAll(reply);
        return;
    }
    // With DripBytes 400, a 1000-byte reply goes out as 400, 400 and 200 bytes, each followed by a
    // DripInterval wait in 10 ms steps that checks stop_.
    for (std::string_view rest = reply; !rest.empty();) {
        const std::string_view piece = rest.substr(0, options_.DripBytes);
        rest.remove_prefix(piece.size());
        if (!connection.writeAll(piece))
            return;
        const auto next = std::chrono::steady_clock::now() + options_.DripInterval;
        while (std::chrono::steady_clock::now() < next) {
            {
                std::lock_guard held(lock_);
                if (stop_)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

std::string WideJsonArray(std::size_t size, const std::function<std::string(std::size_t index)>& item)
{
    std::string text = "[";
    // Keeps adding items while the text plus the closing bracket fits. With size 7 and items "1",
    // "2", ..., it gives "[1,2,3]", because ",4" would make 9 bytes. For size 2 or more the result
    // never exceeds size.
    for (std::size_t i = 0;; ++i) {
        const std::string next = (i == 0 ? "" : ",") + item(i);
        if (text.size() + next.size() + 1 > size)
            break;
        text += next;
    }
    return text + "]";
}

LoopbackServer::Handler RoutedReplies(std::map<std::string, std::string> replies)
{
    return [replies = std::move(replies)](const RecordedRequest& request) {
        // Matches the whole target, query included; through a proxy the key must be the absolute
        // URL.
        const auto found = replies.find(request.Target);
        return found != replies.end() ? found->second : HttpReply(404, "Not Found", "no such page");
    };
}

std::uint16_t DeadPort()
{
    // Binds to get a free port from the kernel and closes the socket straight away, so nothing
    // listens there.
    std::uint16_t port = 0;
    ::close(loopbackSocket(SOCK_STREAM, port));
    return port;
}

// --- DNS ---

LoopbackDnsResponder::LoopbackDnsResponder(std::map<std::string, std::vector<std::string>> records)
    : records_(std::move(records))
{
    socket_ = loopbackSocket(SOCK_DGRAM, port_);
    // The TCP listener asks for the port number the UDP socket got. If that bind throws, the UDP
    // socket is closed before rethrowing.
    std::uint16_t tcpPort = port_;
    try {
        tcpListener_ = loopbackSocket(SOCK_STREAM, tcpPort);
    } catch (...) {
        ::close(socket_);
        throw;
    }
    if (::listen(tcpListener_, 4) != 0) {
        ::close(socket_);
        ::close(tcpListener_);
        throw std::runtime_error("DNS responder listen");
    }
    thread_ = std::thread([this] { run(); });
}

LoopbackDnsResponder::~LoopbackDnsResponder()
{
    {
        std::lock_guard held(lock_);
        stop_ = true;
    }
    // Always joins; run exits within one 20 ms poll after stop_ is set.
    thread_.join();
    ::close(socket_);
    ::close(tcpListener_);
}

int LoopbackDnsResponder::Questions() const
{
    std::lock_guard held(lock_);
    return questions_;
}

std::string LoopbackDnsResponder::answer(const unsigned char* query, std::size_t n)
{
    // 17 bytes is the 12-byte header plus the shortest question: one zero byte for the root name,
    // then two type bytes and two class bytes.
    if (n < 17)
        return {};
    // The question: labels from offset 12, then type and class.
    std::string name;
    std::size_t at = 12;
    while (at < n && query[at] != 0) {
        const std::size_t label = query[at];
        if (label > 63 || at + 1 + label >= n)
            break;
        for (std::size_t i = 0; i < label; ++i)
            name += static_cast<char>(std::tolower(query[at + 1 + i]));
        name += '.';
        at += 1 + label;
    }
    // The terminating byte, type and class must all lie within the message.
    if (at + 5 > n)
        return {};
    if (!name.empty())
        name.pop_back();
    const int type = query[at + 1] << 8 | query[at + 2];
    const std::size_t questionEnd = at + 5;
    {
        std::lock_guard held(lock_);
        ++questions_;
    }
    // The reply starts as a copy of the header and question, so the ID and the question are
    // echoed. Byte 3 differs for an unknown name, and the answer count in bytes 6 and 7 is set at
    // the end.
    std::string reply(reinterpret_cast<const char*>(query), questionEnd);
    reply[2] = static_cast<char>(0x81);
    const auto found = records_.find(name);
    reply[3] = static_cast<char>(found == records_.end() ? 0x83 : 0x80);
    reply[10] = reply[11] = 0; // no additional records
    int answers = 0;
    if (found != records_.end()) {
        for (const std::string& text : found->second) {
            std::array<unsigned char, 16> address{};
            const bool v6 = text.find(':') != std::string::npos;
            // Type 1 is A and 28 is AAAA. Addresses with a colon count as IPv6. An address of the
            // other family, or one that does not parse, is skipped, so a known name with no match
            // gets zero answers without an error code.
            if ((v6 ? 28 : 1) != type || inet_pton(v6 ? AF_INET6 : AF_INET, text.c_str(), address.data()) != 1)
                continue;
            const char size = v6 ? 16 : 4;
            // Each record points back to the name at offset 12, then gives the type, class 1, a
            // 60-second TTL and the data length. An A record adds 12 + 4 bytes.
            const char record[] = {char(0xC0), 12, 0, char(type), 0, 1, 0, 0, 0, 60, 0, size};
            reply.append(record, sizeof record);
            reply.append(reinterpret_cast<const char*>(address.data()), static_cast<std::size_t>(size));
            ++answers;
        }
    }
    reply[6] = static_cast<char>(answers >> 8);
    reply[7] = static_cast<char>(answers & 0xFF);
    return reply;
}

void LoopbackDnsResponder::serveTcp()
{
    const int connection = ::accept4(tcpListener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return;
    const timeval limit{2, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // A message over TCP is preceded by its length in two bytes.
    std::string data;
    std::array<unsigned char, 1024> buffer{};
    // Two bytes 0x00 0x1D announce 29 bytes, so framedLength is 31. The size check in the loop
    // runs first, so it is only called with both bytes present.
    const auto framedLength = [&data] {
        return 2 + (static_cast<std::size_t>(static_cast<unsigned char>(data[0])) << 8 | static_cast<unsigned char>(data[1]));
    };
    while (data.size() < 2 || data.size() < framedLength()) {
        const ssize_t n = ::recv(connection, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
            ::close(connection);
            return;
        }
        data.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
    }
    const std::string reply = answer(reinterpret_cast<const unsigned char*>(data.data()) + 2, data.size() - 2);
    // A reply over 65535 bytes cannot be framed in two bytes and is not sent.
    if (!reply.empty() && reply.size() <= 0xFFFF) {
        std::string framed{static_cast<char>(reply.size() >> 8), static_cast<char>(reply.size() & 0xFF)};
        framed += reply;
        for (std::string_view rest = framed; !rest.empty();) {
            const ssize_t n = ::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    ::close(connection);
}

void LoopbackDnsResponder::run()
{
    // The classic limit of an answer over UDP.
    constexpr std::size_t kUdpAnswer = 512;
    // Fixed limits of 20 seconds and 100 questions bound the responder. A ready TCP client is
    // served first, and it holds up UDP for that connection, bounded by its 2-second timeouts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // UDP queries are read into 512 bytes, and recvfrom drops the rest of a longer datagram.
    std::array<unsigned char, 512> query{};
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard held(lock_);
            if (stop_ || questions_ >= 100)
                return;
        }
        pollfd entries[] = {{socket_, POLLIN, 0}, {tcpListener_, POLLIN, 0}};
        if (::poll(entries, 2, 20) <= 0)
            continue;
        if ((entries[1].revents & POLLIN) != 0)
            serveTcp();
        if ((entries[0].revents & POLLIN) == 0)
            continue;
        sockaddr_in peer{};
        socklen_t peerSize = sizeof peer;
        const ssize_t n = ::recvfrom(socket_, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&peer), &peerSize);
        if (n <= 0)
            continue;
        std::string reply = answer(query.data(), static_cast<std::size_t>(n));
        if (reply.empty())
            continue;
        if (reply.size() > kUdpAnswer) {
            // Only the header and the question, marked truncated: the client asks again over TCP.
            const std::size_t questionEnd = static_cast<std::size_t>(n) <= reply.size() ? static_cast<std::size_t>(n) : reply.size();
            reply.resize(questionEnd);
            reply[2] = static_cast<char>(reply[2] | 0x02);
            reply[6] = reply[7] = 0;
        }
        ::sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerSize);
    }
}

} // namespace testsupport
