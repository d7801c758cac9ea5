// The host's frame-rate types, as JUCE reports them, map to the console's codes.
#include "TimeCode.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

namespace
{
using Host = juce::AudioPlayHead;

// Each JUCE FrameRateType goes through the type overload of juceToVantorFrameRate. Both drop types
// give the one 29.97 drop code, and fps60 and fpsUnknown have no code of their own, so they fall
// back to 25.
TEST(HostFrameRate, JuceFrameRateTypesMapToConsoleCodes)
{
    const struct
    {
        Host::FrameRateType host;
        KORFrameRates console;
    } cases[] = { { Host::fps23976, korFps23976 }, { Host::fps24, korFps24 },     { Host::fps25, korFps25 },
                  { Host::fps2997, korFps2997 },   { Host::fps30, korFps30 },     { Host::fps2997drop, korFps2997Drop },
                  { Host::fps30drop, korFps2997Drop }, { Host::fps60, korFps25 }, { Host::fpsUnknown, korFps25 } };
    // The streamed type number names the failing row, because every case runs inside one test.
    for (const auto& c : cases)
        EXPECT_EQ(TCArray::juceToVantorFrameRate(c.host), c.console) << "JUCE type " << static_cast<int>(c.host);
}

TEST(HostFrameRate, JuceFrameRateObjectsMapThroughTheirType)
{
    // FrameRate objects are expected to map like their matching type: base 30 with pull-down and
    // drop gives the drop code, and base 24 with pull-down gives 23.976.
    EXPECT_EQ(TCArray::juceToVantorFrameRate(Host::FrameRate().withBaseRate(30).withPullDown().withDrop()),
              korFps2997Drop);
    EXPECT_EQ(TCArray::juceToVantorFrameRate(Host::FrameRate().withBaseRate(24).withPullDown()), korFps23976);
    EXPECT_EQ(TCArray::juceToVantorFrameRate(Host::FrameRate().withBaseRate(25)), korFps25);
    // A default FrameRate has no base rate set, and like fpsUnknown it falls back to 25.
    EXPECT_EQ(TCArray::juceToVantorFrameRate(Host::FrameRate()), korFps25);
}
} // namespace
