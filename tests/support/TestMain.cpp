// Entry point of the test programs: a settings folder of the process's own, and the store guard
// before any test may touch a store.

#include "support/PrivateUserSettings.h"
#include "support/StoreRedirection.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const testsupport::PrivateUserSettings settings;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new testsupport::StoreRedirectionEnvironment);
    return RUN_ALL_TESTS();
}
