// GoogleTest main for tests that use JUCE: brings up the message manager once
// for the whole run and runs the tests on the message thread.
#include <JuceHeader.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
