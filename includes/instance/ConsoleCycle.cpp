// The 40 ms console cycle and the input step: the drain of the channel's receive
// queue, the scan of host-side changes, the play state and the transport report.
// Console clock thread (one pass of an instance at a time); setTimecodeInfo, the
// transport's way in, runs on the audio thread.
#include "ZCLocalProcessorData.h"

#include "ConsoleStateTables.h"
#include "DebugOutput.h"
#include "TimeCode.h"
#include "ZemlarkPluginCommsHelper.h"

#include <algorithm>
#include <exception>

using consoleState::controlInfo;

namespace
{
// Room a single received block may need in the host-call queue: a latch release or a
// section reset touches every control at most once with begin, value and end.
constexpr int hostCallsPerBlock = 3 * getMaxControls() + 4;
} // namespace

void ZCLocalProcessorData::setTimecodeInfo(const juce::AudioPlayHead::PositionInfo& position) noexcept
{
    // Only the audio thread writes audioSidePosition, so a missing time keeps the last one.
    audioSidePosition.isPlaying = position.getIsPlaying();
    audioSidePosition.isRecording = position.getIsRecording();
    audioSidePosition.isLooping = position.getIsLooping();
    if (const auto seconds = position.getTimeInSeconds())
        audioSidePosition.timeInSeconds = *seconds;
    const auto rate = position.getFrameRate();
    audioSidePosition.frameRate = rate ? int32_t(rate->getType()) : PlayPosition::frameRateUnknown;
    playPosition.store(audioSidePosition);
}

bool ZCLocalProcessorData::updateConsole(int c, float v)
{
    if (!ZCP::validParam(c))
    {
        KOR_DEBUG_ASSERT_FALSE();
        return false;
    }
    const auto index = size_t(c);
    const float oneStep = 1.0f / controlInfo()[index].numberOfSteps;
    const bool forced = forceSend[index].exchange(false);
    if (forced || !ZCP::nearTo(lastSent[index].load(), v, oneStep))
    {
        lastSent[index] = v;
        return true;
    }
    return false;
}
// =====================================================================================
// The console cycle (console clock thread)

void ZCLocalProcessorData::consoleInput()
{
    try
    {
        drainConsoleQueue(channel.load());
    }
    catch (const std::exception& e)
    {
        korDebug::output(std::string("console input: ") + e.what());
    }
}

void ZCLocalProcessorData::drainConsoleQueue(int current)
{
    for (int i = 0; i < maxBlocksPerCycle && hasRoomForBlock(); ++i)
    {
        auto block = comms->serviceFromConsoleQ(current);
        if (block == nullptr)
            break;
        if (block->getPayloadLen() > 0)
            processConsoleData(std::move(block));
    }
}

void ZCLocalProcessorData::consoleCycle()
{
    try
    {
        const int current = channel.load();
        playPosition.tryLoad(positionInfo);
        drainConsoleQueue(current);

        if (ZCP::isValidChannel(current))
            scanControls(current);
        followPlayState();
        if (ZCP::isValidChannel(current) && comms->isGlobalChannel(current))
            reportTransport(current);
    }
    catch (const std::exception& e)
    {
        korDebug::output(std::string("console cycle: ") + e.what());
    }
}

bool ZCLocalProcessorData::hasRoomForBlock() const
{
    // When the message thread falls behind, blocks wait in the receive queue rather
    // than host calls being lost. The audio route never refuses a call (a stopped
    // engine keeps each control's latest state instead), so the queue is never held up.
    return hostCalls.getRoute() == HostNotifier::Route::audioThread || hostCalls.getFreeSpace() >= hostCallsPerBlock;
}

void ZCLocalProcessorData::scanControls(int current)
{
    // The range comes from the channel this pass started with: a change of channel
    // meanwhile must not send master values on a channel number, or the reverse.
    // Only controls set (or forced) since the last scan can need sending.
    const bool master = current == ZCP::masterChannel;
    const int first = master ? firstMasterControl : 0;
    const int end = std::min(master ? getMaxControls() : firstMasterControl, int(parameters.size()));
    hostChanges.take(first, end, [&](int c) {
        auto* parameter = parameters[size_t(c)];
        if (parameter == nullptr)
            return;
        const float v = parameter->getValue();
        if (updateConsole(c, v))
            comms->sendValueConsole(current, c, v);
    });
}

void ZCLocalProcessorData::followPlayState()
{
    const bool playing = positionInfo.isPlaying;
    if (playing == lastPlaying)
        return;
    // Every instance follows its own view of the transport (only one reports it). A
    // gesture still open when the transport stops is ended toward the host too: a
    // flag cleared on its own would leave the host writing and refuse the release.
    if (!playing && lastPlaying && !positionInfo.isLooping)
    {
        std::lock_guard<std::mutex> guard(consoleGestureLock);
        for (int c = 0; c < getMaxControls(); ++c)
        {
            consoleGestures[size_t(c)] = false;
            if (gestureActive[size_t(c)].exchange(false))
                hostCalls.post({ HostCall::endGesture, 0, int16_t(c), 0.0f });
        }
        latchedControls.clear();
    }
    lastPlaying = playing;
}

void ZCLocalProcessorData::reportTransport(int current)
{
    if (positionInfo.isPlaying != sentPositionInfo.isPlaying)
    {
        sentPositionInfo.isPlaying = positionInfo.isPlaying;
        ZC_Transport report;
        report.kind = positionInfo.isPlaying ? ZC_Transport::play : ZC_Transport::stop;
        comms->sendGenCommand(ZCP::transport, report, current);
    }

    if (positionInfo.isRecording != sentPositionInfo.isRecording)
    {
        sentPositionInfo.isRecording = positionInfo.isRecording;
        ZC_Transport report;
        report.kind = ZC_Transport::record;
        report.value = positionInfo.isRecording ? 1 : 0;
        comms->sendGenCommand(ZCP::transport, report, current);
    }

    if (positionInfo.timeInSeconds != sentPositionInfo.timeInSeconds)
    {
        const auto rate = TCArray::juceToVantorFrameRate(int(positionInfo.frameRate));
        const std::string text = TCArray::ConvertSecondsToHMSF(positionInfo.timeInSeconds, rate, true).GetTCString();
        if (text != lastTimecode)
        {
            lastTimecode = text;
            comms->sendGenCommand(ZCP::timecode, reinterpret_cast<const uint8_t*>(text.data()), int(text.size()),
                                  current);
        }
        sentPositionInfo.timeInSeconds = positionInfo.timeInSeconds;
    }
}
