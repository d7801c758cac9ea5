// Helpers shared by the host tests: finding the built binaries, running the host's
// message loop, a free loopback port and the channel an instance claimed.
#pragma once

#include <JuceHeader.h>

#include "ConsoleSim.h"
#include "HostX11.h"
#include "ZemlarkPluginComms.h"

#include <boost/asio.hpp>

#include <functional>
#include <memory>

namespace hostTest
{
constexpr int ChFaderIndex = 36;

// <bundle>.vst3/Contents/<arch>/<name>.so
inline juce::String vst3Bundle()
{
    return juce::File(ZC_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
}

inline std::unique_ptr<juce::PluginDescription> describe(juce::AudioPluginFormat& format, const juce::String& file)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, file);
    if (found.isEmpty())
        return nullptr;
    return std::make_unique<juce::PluginDescription>(*found[0]);
}

inline int freeLoopbackPort()
{
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, { boost::asio::ip::address_v4::loopback(), 0 });
    return acceptor.local_endpoint().port();
}

// Runs the host's message loop (the plug-in's timers and host calls ride on it).
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + juce::uint32(timeoutMs);
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

// The channel of the instance whose controls the console was sent on attaching.
inline int channelOfResentFader(const ConsoleSim& console)
{
    for (const auto& block : console.received())
        if (block->getTag() == ZCP::setParameterTag)
        {
            const auto record = block->readRecord<ZCP::setParameter>();
            if (record.control == ChFaderIndex)
                return record.channel;
        }
    return -1;
}

} // namespace hostTest
