// The VST3 parameter id JUCE's VST3 wrapper gives a parameter: a hash of its id
// string, with the sign bit cleared (JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS, on by
// default) and without JUCE_FORCE_USE_LEGACY_PARAM_IDS. Include after JUCE.
#pragma once

#include <cstdint>

namespace zcHostDelivery
{
inline uint32_t vst3ParameterId(const juce::String& parameterId)
{
    return static_cast<uint32_t>(parameterId.hashCode()) & 0x7fffffffu;
}
} // namespace zcHostDelivery
