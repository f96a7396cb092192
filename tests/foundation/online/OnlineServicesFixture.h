#pragma once

// What the tests of the online features share: the JSON layer and the libcurl transport
// registered, the web services pointed at a loopback server that the test CA vouches for, the
// system debug output captured, and a UI dispatcher of the test's choosing.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/online/BackgroundJobs.h"
#include "foundation/online/JsonLayer.h"
#include "foundation/online/NlohmannJson.h"
#include "foundation/online/HttpTransport.h"
#include "foundation/online/CurlTransport.h"
#include "foundation/UiDispatcher.h"
#include "foundation/online/WebServicesConfig.h"
#include "platform/SystemDebugOutput.h"
#include "support/LoopbackServer.h"

class OnlineServicesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        LayersJSONBaseStartup();
        LayersJSONNativeStartup();
        LayersTransportBaseStartup();
        LayersTransportSynapseStartup();
        BackgroundJobsStartup();
        config.CaBundleOverride = testsupport::TestCaFile();
        SetWebServicesConfigForTesting(config);
        SetUiDispatcher(std::make_shared<TInlineUiDispatcher>());
        platform::SetSystemDebugOutputSinkForTesting([this](const std::string& line) { debugText += line + "\n"; });
    }

    void TearDown() override
    {
        BackgroundJobsTeardown();
        SetUiDispatcher(nullptr);
        platform::SetSystemDebugOutputSinkForTesting({});
        ResetWebServicesConfig();
        LayersTransportSynapseTeardown();
        LayersTransportBaseTeardown();
        LayersJSONBaseTeardown();
    }

    // Points the web host (and both breach hosts) at SERVER.
    void useServer(const testsupport::LoopbackServer& server)
    {
        config.WebHostBase = server.BaseUrl();
        const std::string host = "127.0.0.1:" + std::to_string(server.Port());
        config.BreachServiceHost = host;
        config.PublicBreachServiceHost = host;
        SetWebServicesConfigForTesting(config);
    }

    TWebServicesConfig config;
    // Only touched on the test's own thread, or while the job that writes it is joined.
    std::string debugText;
};
