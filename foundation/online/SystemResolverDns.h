#pragma once

// The DNS resolver over the system's resolver library, asking one server over UDP.

#include <chrono>
#include <memory>

#include "foundation/online/DnsResolver.h"

class TLayeredDNSSynapse : public TLayeredDNS {
public:
    static std::unique_ptr<TLayeredDNS> Create();

    bool Query(const std::string& host, std::vector<TDNSAnswer>& answers, std::string_view recordType) override;

    // How long one attempt waits for the answer, and how many attempts are made.
    std::chrono::seconds Timeout{5};
    int Attempts = 2;
};

// Start-up: registers this resolver as the default; tear-down removes it.
void LayersInternetDNSSynapseStartup();
void LayersInternetDNSSynapseTeardown();
