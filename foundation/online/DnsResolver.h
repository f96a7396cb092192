#pragma once

// An abstract DNS resolver made through one factory, like the transport.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TDNSAnswer {
    std::string Value;
    // 1 = A, 28 = AAAA, 0 = other.
    std::int32_t RecordType = 0;
};

class TLayeredDNS {
public:
    virtual ~TLayeredDNS() = default;
    // Appends an answer for every record of RECORDTYPE ("A" or "AAAA") that HOST has; false when
    // no answer came or the type is another one.
    [[nodiscard]] virtual bool Query(const std::string& host, std::vector<TDNSAnswer>& answers,
                                     std::string_view recordType) = 0;

    // The server to ask, "address" or "address:port" (IPv4); empty for the system's servers.
    std::string Server;
};

// 1 for "A", 28 for "AAAA", 0 for any other text.
std::int32_t DNSRecordTypeNumber(std::string_view recordType);

using TLayeredDNSClass = std::unique_ptr<TLayeredDNS> (*)();
// The last registration wins; null removes it.
void SetDefaultDNSClass(TLayeredDNSClass create);
// Raises std::runtime_error("No default class for new DNS objects set") without one.
std::unique_ptr<TLayeredDNS> CreateDNS();

// Start-up and tear-down: no default class.
void LayersInternetDNSBaseStartup();
void LayersInternetDNSBaseTeardown();
