// GoogleTest main for tests that use JUCE: brings up the message manager once
// for the whole run and runs the tests on the message thread. Shared comms
// objects made in tests listen on an ephemeral port, never on the product's.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "CommsManagerInterface.h"
#include "TestDisplay.h"

int main(int argc, char** argv)
{
    testDisplay::keepOffForeignServers();
    ::testing::InitGoogleTest(&argc, argv);

    auto settings = CommsManagerInterface::getDefaultSettings();
    settings.port = 0;
    CommsManagerInterface::setDefaultSettings(settings);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
