// Every shared comms manager in these programs listens on an ephemeral port with a
// fast house-keeping tick; the console's own port is never bound by a test.
#include <gtest/gtest.h>

#include "CommsManagerInterface.h"

namespace
{
class EphemeralPortEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        CommsManager::Settings settings;
        settings.port = 0;
        settings.houseKeepingPeriod = std::chrono::milliseconds(10);
        CommsManagerInterface::setDefaultSettings(settings);
    }
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new EphemeralPortEnvironment);
} // namespace
