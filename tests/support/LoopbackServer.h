#pragma once

// A small HTTP(S) server on 127.0.0.1 made for the tests of the online services. It answers each
// request with the raw bytes a handler returns (sent exactly as given, then the connection is
// closed), records every request, and can act as an HTTP proxy (absolute-form requests and
// CONNECT tunnels that it ends itself). It never contacts anything: every "forwarded" request is
// answered by its own handler. It runs one thread, serves at most MaxRequests requests and stops
// by itself after Lifetime.
//
// TLS uses a CA and leaf certificate made in memory when first needed (no key is ever written);
// CaFile() holds the CA certificate in PEM for the client to trust.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

struct RecordedRequest {
    std::string Method;
    // As sent: "/path?query", or "http://host/path" through a proxy.
    std::string Target;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
    // The CONNECT target when the request came through a tunnel ("127.0.0.1:1234").
    std::string TunnelTarget;
    // The Proxy-Authorization header of the CONNECT request, when there was one.
    std::string TunnelAuthorization;

    // The value of header NAME (any case); "" without one.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
};

// "HTTP/1.1 <status> <reason>" with HEADERS, Content-Length and BODY.
std::string HttpReply(int status, std::string_view reason, std::string_view body,
                      const std::vector<std::string>& headers = {});

// The PEM file of the test CA (made on first use, removed at exit).
const std::string& TestCaFile();

class LoopbackServer {
public:
    enum class Security { Plain, TestCa, SelfSigned };
    struct Options {
        Security Tls = Security::TestCa;
        // Accepts absolute-form requests and CONNECT (a tunnel is then TLS when Tls is not Plain).
        bool Proxy = false;
        int MaxRequests = 40;
        std::chrono::milliseconds Lifetime{20000};
        // A slow server: the reply goes out DripBytes at a time, one piece per DripInterval, until
        // it is all sent, the client hangs up or the server stops. 0 sends it at once.
        std::size_t DripBytes = 0;
        std::chrono::milliseconds DripInterval{500};
        // False ends a TLS connection without the TLS close-notify, as a cut connection does.
        bool CloseNotify = true;
    };
    using Handler = std::function<std::string(const RecordedRequest&)>;

    explicit LoopbackServer(Handler handler) : LoopbackServer(std::move(handler), Options{}) {}
    LoopbackServer(Handler handler, Options options);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t Port() const { return port_; }
    // "https://127.0.0.1:<port>" (or http for a plain server).
    std::string BaseUrl() const;
    std::vector<RecordedRequest> Requests() const;
    void Stop();

private:
    struct Tls;
    void run();
    void serve(int connection);

    Handler handler_;
    Options options_;
    std::unique_ptr<Tls> tls_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex lock_;
    std::vector<RecordedRequest> requests_;
    bool stop_ = false;
    std::thread thread_;
};

// Answers by target ("/path?query"); 404 for anything else.
LoopbackServer::Handler RoutedReplies(std::map<std::string, std::string> replies);

// "[item(0),item(1),...]": as many items as fit into SIZE bytes, the shape of a reply that is
// as large as a client lets it be.
std::string WideJsonArray(std::size_t size, const std::function<std::string(std::size_t index)>& item);

// A port on 127.0.0.1 where nothing listens.
std::uint16_t DeadPort();

// A DNS responder on 127.0.0.1: answers A and AAAA questions from its table (name in lower
// case -> addresses in text form), NXDOMAIN for unknown names. Over UDP an answer longer than the
// classic 512 bytes is sent truncated (TC set, no records); the same port answers over TCP with
// the whole answer, however long. One thread, bounded like the server.
class LoopbackDnsResponder {
public:
    explicit LoopbackDnsResponder(std::map<std::string, std::vector<std::string>> records);
    ~LoopbackDnsResponder();
    LoopbackDnsResponder(const LoopbackDnsResponder&) = delete;
    LoopbackDnsResponder& operator=(const LoopbackDnsResponder&) = delete;

    std::uint16_t Port() const { return port_; }
    int Questions() const;

private:
    void run();
    // The whole answer to the question in QUERY; "" for a message that is no question.
    std::string answer(const unsigned char* query, std::size_t size);
    void serveTcp();

    std::map<std::string, std::vector<std::string>> records_;
    int socket_ = -1;
    int tcpListener_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex lock_;
    int questions_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace testsupport
