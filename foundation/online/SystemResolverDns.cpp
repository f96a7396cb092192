#include "foundation/online/SystemResolverDns.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr std::size_t kFirstReplyBuffer = 4096;
// A DNS message over TCP carries a 16-bit length.
constexpr int kLargestReply = 65535;

// "a.b.c.d" or "a.b.c.d:port"; nullopt for anything else.
std::optional<sockaddr_in> serverAddress(const std::string& server)
{
    const auto colon = server.find(':');
    const std::string host = server.substr(0, colon);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(NAMESERVER_PORT);
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        return std::nullopt;
    if (colon != std::string::npos) {
        unsigned port = 0;
        const char* first = server.data() + colon + 1;
        const char* last = server.data() + server.size();
        const auto [end, error] = std::from_chars(first, last, port);
        if (error != std::errc() || end != last || port == 0 || port > 65535)
            return std::nullopt;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
    }
    return address;
}

// The resolver state of one query, closed when it goes.
class ResolverState {
public:
    ResolverState() { ready_ = res_ninit(&state_) == 0; }
    ~ResolverState()
    {
        if (ready_)
            res_nclose(&state_);
    }
    ResolverState(const ResolverState&) = delete;
    ResolverState& operator=(const ResolverState&) = delete;

    bool ready() const { return ready_; }
    res_state get() { return &state_; }

private:
    struct __res_state state_ {};
    bool ready_ = false;
};

} // namespace

std::unique_ptr<TLayeredDNS> TLayeredDNSSynapse::Create() { return std::make_unique<TLayeredDNSSynapse>(); }

bool TLayeredDNSSynapse::Query(const std::string& host, std::vector<TDNSAnswer>& answers, std::string_view recordType)
{
    const std::int32_t type = DNSRecordTypeNumber(recordType);
    if (type == 0 || host.empty())
        return false;
    ResolverState resolver;
    if (!resolver.ready())
        return false;
    res_state state = resolver.get();
    if (!Server.empty()) {
        const std::optional<sockaddr_in> address = serverAddress(Server);
        if (!address)
            return false;
        state->nsaddr_list[0] = *address;
        state->nscount = 1;
    }
    state->retrans = static_cast<int>(Timeout.count());
    state->retry = Attempts;
    // The name is asked as given, without the search list of the system's configuration.
    state->options &= ~static_cast<unsigned long>(RES_DNSRCH | RES_DEFNAMES);

    // The resolver returns the whole answer's length also when only the first part of it fit the
    // buffer (a long answer over TCP): such an answer is asked again with room for all of it.
    std::vector<unsigned char> reply(kFirstReplyBuffer);
    int length = res_nquery(state, host.c_str(), ns_c_in, type, reply.data(), static_cast<int>(reply.size()));
    if (length > static_cast<int>(reply.size()) && length <= kLargestReply) {
        reply.assign(static_cast<std::size_t>(length), 0);
        length = res_nquery(state, host.c_str(), ns_c_in, type, reply.data(), static_cast<int>(reply.size()));
    }
    if (length < 0 || length > static_cast<int>(reply.size()))
        return false;
    ns_msg message;
    if (ns_initparse(reply.data(), length, &message) != 0)
        return false;
    for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
        ns_rr record;
        if (ns_parserr(&message, ns_s_an, i, &record) != 0 || ns_rr_type(record) != type)
            continue;
        const int family = type == 1 ? AF_INET : AF_INET6;
        const std::size_t size = type == 1 ? 4 : 16;
        std::array<char, INET6_ADDRSTRLEN> text{};
        if (ns_rr_rdlen(record) != size || inet_ntop(family, ns_rr_rdata(record), text.data(), text.size()) == nullptr)
            continue;
        answers.push_back({text.data(), type});
    }
    return true;
}

void LayersInternetDNSSynapseStartup() { SetDefaultDNSClass(&TLayeredDNSSynapse::Create); }

void LayersInternetDNSSynapseTeardown() { SetDefaultDNSClass(nullptr); }
