// Entry point of the test programs: the store guard runs before any test may touch a store.

#include "support/StoreRedirection.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new testsupport::StoreRedirectionEnvironment);
    return RUN_ALL_TESTS();
}
