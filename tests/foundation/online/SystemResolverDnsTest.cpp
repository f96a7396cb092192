/*
 * Drives TLayeredDNSSynapse against a loopback responder. A and AAAA queries must return values
 * tagged with their record type, match names case-insensitively and fail on unknown names. Other
 * record types are refused before any question is sent. An answer too large for the first reply is
 * read whole. Malformed server strings fail, and CreateDNS throws until a default class is
 * registered.
 */
#include "foundation/online/SystemResolverDns.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LoopbackServer.h"

namespace {

std::vector<std::string> values(const std::vector<TDNSAnswer>& answers, std::int32_t type)
{
    std::vector<std::string> found;
    for (const TDNSAnswer& answer : answers) {
        // Record type 1 is A and 28 is AAAA, in the numbering DNS uses.
        EXPECT_EQ(answer.RecordType, type);
        found.push_back(answer.Value);
    }
    return found;
}

// A resolver that asks RESPONDER once, waiting a second at most.
TLayeredDNSSynapse askingOnce(const testsupport::LoopbackDnsResponder& responder)
{
    TLayeredDNSSynapse dns;
    dns.Server = "127.0.0.1:" + std::to_string(responder.Port());
    dns.Timeout = std::chrono::seconds(1);
    // One attempt per query, so the responder's question count equals the number of queries sent.
    dns.Attempts = 1;
    return dns;
}

TEST(DnsThreadedTest, AsksTheConfiguredServerAndReadsAddresses)
{
    testsupport::LoopbackDnsResponder responder({{"web.korvex.test", {"192.0.2.7", "192.0.2.8", "2001:db8::5"}}});
    TLayeredDNSSynapse dns = askingOnce(responder);

    std::vector<TDNSAnswer> answers;
    ASSERT_TRUE(dns.Query("web.korvex.test", answers, "A"));
    EXPECT_EQ(values(answers, 1), (std::vector<std::string>{"192.0.2.7", "192.0.2.8"}));

    answers.clear();
    ASSERT_TRUE(dns.Query("WEB.korvex.test", answers, "AAAA"));
    EXPECT_EQ(values(answers, 28), std::vector<std::string>{"2001:db8::5"});

    answers.clear();
    EXPECT_FALSE(dns.Query("unknown.korvex.test", answers, "A"));
    EXPECT_TRUE(answers.empty());
    const int asked = responder.Questions();
    // Three queries, three questions: the unknown name is asked once and fails.
    EXPECT_EQ(asked, 3);

    EXPECT_FALSE(dns.Query("web.korvex.test", answers, "MX"));
    EXPECT_EQ(responder.Questions(), asked) << "another record type is never asked";
}

TEST(DnsThreadedTest, AnAnswerLongerThanTheFirstBufferIsReadWhole)
{
    // 700 addresses: an answer of some 11 KB, sent over TCP after a truncated one over UDP.
    std::vector<std::string> many;
    for (int i = 0; i < 700; ++i)
        many.push_back("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256));
    testsupport::LoopbackDnsResponder responder({{"many.korvex.test", many}});
    TLayeredDNSSynapse dns = askingOnce(responder);
    std::vector<TDNSAnswer> answers;
    ASSERT_TRUE(dns.Query("many.korvex.test", answers, "A"));
    EXPECT_EQ(values(answers, 1), many);
}

TEST(DnsTest, ServerTextsThatAreNoAddressFail)
{
    // A name rather than an address, an empty port, port 0, a port above 65535 and trailing
    // characters.
    for (const char* server : {"localhost", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:53x"}) {
        TLayeredDNSSynapse dns;
        dns.Server = server;
        std::vector<TDNSAnswer> answers;
        EXPECT_FALSE(dns.Query("web.korvex.test", answers, "A")) << server;
    }
}

TEST(DnsTest, FactoryNeedsARegisteredClass)
{
    // Only the base is started, so no default class exists yet and CreateDNS throws.
    LayersInternetDNSBaseStartup();
    EXPECT_THROW(
        {
            try {
                CreateDNS();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "No default class for new DNS objects set");
                // Rethrown so EXPECT_THROW sees the exception after its text has been checked.
                throw;
            }
        },
        std::runtime_error);
    LayersInternetDNSSynapseStartup();
    EXPECT_NE(dynamic_cast<TLayeredDNSSynapse*>(CreateDNS().get()), nullptr);
    LayersInternetDNSBaseTeardown();
}

} // namespace
