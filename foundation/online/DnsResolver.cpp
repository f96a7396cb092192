#include "foundation/online/DnsResolver.h"

#include <atomic>
#include <stdexcept>

namespace {

std::atomic<TLayeredDNSClass> defaultDNSClass{nullptr};

} // namespace

std::int32_t DNSRecordTypeNumber(std::string_view recordType)
{
    if (recordType == "A")
        return 1;
    if (recordType == "AAAA")
        return 28;
    return 0;
}

void SetDefaultDNSClass(TLayeredDNSClass create) { defaultDNSClass.store(create); }

std::unique_ptr<TLayeredDNS> CreateDNS()
{
    const TLayeredDNSClass create = defaultDNSClass.load();
    if (create == nullptr)
        throw std::runtime_error("No default class for new DNS objects set");
    return create();
}

void LayersInternetDNSBaseStartup() { SetDefaultDNSClass(nullptr); }

void LayersInternetDNSBaseTeardown() { SetDefaultDNSClass(nullptr); }
