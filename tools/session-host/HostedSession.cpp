/*
 * Hosts several instances of one plug-in through a JUCE plug-in format, runs them on a timed audio
 * thread against one shared play head, and reports what they do through SessionEvents. prepare()
 * has to succeed first: it picks the format and the plug-in description that createInstance uses.
 * Instances are added fresh, with a channel written into their state, or from saved state;
 * attach() then prepares each one, maps console controls to its parameters and listens to them.
 * Automation queued from other threads under automationLock is applied at the start of each
 * rendered block, and refreshInfo reads each instance's channel and names back from its state and
 * reports changes.
 */
#include "HostedSession.h"

#include "ZemDefs.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <cmath>
#include <thread>

namespace
{
// Control indices run from 0 to numControls - 1; setValue, ramp and parameterValue reject any
// other.
constexpr int numControls = getMaxControls(); // the wrappers add their bypass after these
// The channel of the master instance; withChannel accepts channels 0 to this value.
constexpr int masterChannel = 64;

struct FrameRateName
{
    const char* name;
    juce::AudioPlayHead::FrameRateType type;
};
// Read both ways: name to type in setFrameRate, type to name in transport().
const FrameRateName frameRates[] = {
    { "23.976", juce::AudioPlayHead::fps23976 }, { "24", juce::AudioPlayHead::fps24 },
    { "25", juce::AudioPlayHead::fps25 },        { "29.97", juce::AudioPlayHead::fps2997 },
    { "29.97df", juce::AudioPlayHead::fps2997drop }, { "30", juce::AudioPlayHead::fps30 },
    { "30df", juce::AudioPlayHead::fps30drop },
};
// The hosting formats wrap the plug-in's own session block (JUCE's XML-to-binary
// block) their own way: VST2 in a program chunk, VST3 as JUCE's base64 text inside
// the host's XML, LV2 as base64 text in a Turtle document. `visit` is called on the
// bytes and on every base64 block found in them (depth first) until it returns true;
// what it changes is written back, which works as long as the length stays the same.
bool visitEmbedded(std::string& bytes, const std::function<bool(std::string&)>& visit, int depth = 0)
{
    // visit sees the top-level bytes at depth 0 and nested blocks down to depth 3; base64 is
    // searched for at depths 0 to 2.
    if (visit(bytes))
        return true;
    if (depth >= 3)
        return false;
    const auto inAlphabet = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+'; };
    const size_t n = bytes.size();
    for (size_t i = 0; i < n; ++i)
    {
        // A candidate is JUCE's MemoryBlock base64 form: a digit run not preceded by a digit, a
        // '.', then the encoded characters. Example: "123.ABCDEFGHIJKLMNOP" starts at '1', j stops
        // at '.', and k stops past 'P', so k - j is 17, enough to try decoding. Runs shorter than
        // 16 characters from the '.' are passed over.
        if (!std::isdigit(static_cast<unsigned char>(bytes[i])) || (i > 0 && std::isdigit(static_cast<unsigned char>(bytes[i - 1]))))
            continue;
        size_t j = i;
        while (j < n && std::isdigit(static_cast<unsigned char>(bytes[j])))
            ++j;
        if (j >= n || bytes[j] != '.')
            continue;
        size_t k = j + 1;
        while (k < n && inAlphabet(bytes[k]))
            ++k;
        if (k - j < 16)
            continue;
        juce::MemoryBlock block;
        if (!block.fromBase64Encoding(juce::String(bytes.substr(i, k - i))))
            continue;
        std::string inner(static_cast<const char*>(block.getData()), block.getSize());
        const std::string before = inner;
        // A block whose contents do not satisfy visit is passed over, and the scan goes on from
        // the next character, inside that block's text too.
        if (!visitEmbedded(inner, visit, depth + 1))
            continue;
        // The first block that satisfies visit ends the search. Unchanged contents need no
        // write-back; changed ones are re-encoded, and the call fails if the new text is not the
        // same length as the old.
        if (inner != before)
        {
            const auto encoded = juce::MemoryBlock(inner.data(), inner.size()).toBase64Encoding().toStdString();
            if (encoded.size() != k - i)
                return false;
            bytes.replace(i, k - i, encoded);
        }
        return true;
    }
    return false;
}

// The plug-in's own "ZemlarkControl" document inside a hosted instance's state.
std::unique_ptr<juce::XmlElement> sessionDocument(const juce::MemoryBlock& state)
{
    std::string bytes(static_cast<const char*>(state.getData()), state.getSize());
    std::unique_ptr<juce::XmlElement> document;
    // Every occurrence of the magic bytes is tried, in order; the first that parses to a
    // ZemlarkControl element is kept and ends the search.
    visitEmbedded(bytes, [&](std::string& candidate) {
        const char magic[] = { 'V', 'C', '2', '!' }; // JUCE's XML-to-binary magic, little-endian 0x21324356
        for (auto at = candidate.find(std::string(magic, 4)); at != std::string::npos;
             at = candidate.find(std::string(magic, 4), at + 1))
        {
            auto xml = juce::AudioProcessor::getXmlFromBinary(candidate.data() + at, int(candidate.size() - at));
            if (xml != nullptr && xml->hasTagName("ZemlarkControl"))
            {
                document = std::move(xml);
                return true;
            }
        }
        return false;
    });
    return document;
}

// A fresh instance's state with the channel a restored session would give it. The
// fresh document says channel="-1"; the new value takes the same two characters.
bool withChannel(juce::MemoryBlock& state, int channel)
{
    if (channel < 0 || channel > masterChannel)
        return false;
    char value[8];
    // "%02d" always gives two characters in 0..64. Example: channel 5 gives "05", so channel="-1"
    // (12 characters) becomes channel="05" (12 characters), and a nested base64 block keeps its
    // length.
    std::snprintf(value, sizeof(value), "%02d", channel);
    const std::string from = "channel=\"-1\"";
    const std::string to = std::string("channel=\"") + value + "\"";
    std::string bytes(static_cast<const char*>(state.getData()), state.getSize());
    // Only the first channel="-1" in the first block that holds one is changed.
    const bool done = visitEmbedded(bytes, [&](std::string& candidate) {
        const auto at = candidate.find(from);
        if (at == std::string::npos)
            return false;
        candidate.replace(at, from.size(), to);
        return true;
    });
    // The state is replaced only when a match was found and any re-encoding kept its length;
    // otherwise it is left as it was.
    if (done)
        state.replaceAll(bytes.data(), bytes.size());
    return done;
}
} // namespace

// ---- Pieces ----

// Forwards what one instance tells the host.
struct HostedSession::Instance : juce::AudioProcessorParameter::Listener
{
    // index is the instance's position in `instances` when it was made; all instances report to
    // the same events.
    Instance(int indexIn, SessionEvents& eventsIn) : index(indexIn), events(eventsIn) {}

    // Called on whatever thread sets the parameter, the audio thread included when automation is
    // applied; parameters with no console control map to -1 and are not reported.
    void parameterValueChanged(int parameterIndex, float newValue) override
    {
        if (const int control = controlOf(parameterIndex); control >= 0)
            events.parameterChanged(index, control, newValue);
    }

    void parameterGestureChanged(int parameterIndex, bool starting) override
    {
        if (const int control = controlOf(parameterIndex); control >= 0)
            events.gesture(index, control, starting);
    }

    // Hosts list a plug-in's parameters in their own order (LV2 by port) and add their
    // own (a bypass): each console control is found by its parameter name.
    void mapControls()
    {
        const auto& parameters = plugin->getParameters();
        const auto& table = zemDefs::zemControlsData();
        // Each parameter gets at most one control and each control at most one parameter: the
        // first parameter with a control's name takes it, and a later one with the same name stays
        // unmapped. Names are compared as read with a maximum length of 128.
        controlOfParameter.assign(size_t(parameters.size()), -1);
        parameterOfControl.fill(nullptr);
        for (int p = 0; p < parameters.size(); ++p)
            for (int c = 0; c < numControls; ++c)
                if (parameters[p]->getName(128) == juce::String(table[size_t(c)].name) && parameterOfControl[size_t(c)] == nullptr)
                {
                    controlOfParameter[size_t(p)] = c;
                    parameterOfControl[size_t(c)] = parameters[p];
                    break;
                }
    }

    int controlOf(int parameterIndex) const
    {
        // Indices outside the mapped list give -1, like parameters with no console control.
        return parameterIndex >= 0 && size_t(parameterIndex) < controlOfParameter.size() ? controlOfParameter[size_t(parameterIndex)]
                                                                                          : -1;
    }

    // Only mapped parameters get the listener, so listen(false) removes exactly what listen(true)
    // added as long as mapControls is not run in between.
    void listen(bool on)
    {
        for (auto* parameter : parameterOfControl)
        {
            if (parameter == nullptr)
                continue;
            if (on)
                parameter->addListener(this);
            else
                parameter->removeListener(this);
        }
    }

    int index;
    SessionEvents& events;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::vector<int> controlOfParameter;
    std::array<juce::AudioProcessorParameter*, size_t(numControls)> parameterOfControl {};
    // The info last reported; refreshInfo compares fresh info against it.
    InstanceInfo last;
    // False until the first report, so refreshInfo reports every instance once even when nothing
    // changed.
    bool reported = false;
};

// The host's transport as every instance sees it. Written by commands (any thread)
// and the audio thread (the position), read by the plug-ins on the audio thread.
class HostedSession::PlayHead : public juce::AudioPlayHead
{
public:
    explicit PlayHead(double sampleRateIn) : sampleRate(sampleRateIn) {}

    // Tempo is fixed at 120 bpm, two beats a second, so the quarter-note position is seconds times
    // two. Example: 48000 samples at 48 kHz give 1 s and a position of 2.0.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const int64_t samples = position.load();
        info.setIsPlaying(playing.load());
        info.setIsRecording(recording.load());
        info.setTimeInSamples(samples);
        info.setTimeInSeconds(double(samples) / sampleRate);
        info.setBpm(120.0);
        info.setTimeSignature(TimeSignature { 4, 4 });
        info.setPpqPosition(double(samples) / sampleRate * 2.0);
        info.setFrameRate(FrameRate(frameRate.load()));
        return info;
    }

    // The position moves only while playing; locate sets it directly.
    void advance(int samples)
    {
        if (playing.load())
            position += samples;
    }

    double sampleRate;
    std::atomic<bool> playing { false };
    std::atomic<bool> recording { false };
    std::atomic<int64_t> position { 0 };
    std::atomic<FrameRateType> frameRate { fps25 };
};

// Runs blocks in real time, like a sound card's callback.
class HostedSession::AudioThread : public juce::Thread
{
public:
    explicit AudioThread(HostedSession& sessionIn) : juce::Thread("session audio"), session(sessionIn) {}

    void run() override
    {
        using clock = std::chrono::steady_clock;
        // One period per block: 512 samples at 48 kHz give about 10.7 ms. Deadlines are absolute,
        // so small delays do not add up over time.
        const auto period = std::chrono::duration_cast<clock::duration>(
            std::chrono::duration<double>(session.options.blockSize / session.options.sampleRate));
        auto next = clock::now();
        while (!threadShouldExit())
        {
            session.renderBlock();
            next += period;
            const auto now = clock::now();
            if (next < now - std::chrono::milliseconds(100))
                next = now; // fell far behind (a loaded machine): do not race to catch up
            std::this_thread::sleep_until(next);
        }
    }

private:
    HostedSession& session;
};

// ---- Session ----

HostedSession::HostedSession(Options optionsIn, SessionEvents& eventsIn)
    : options(std::move(optionsIn)), events(eventsIn), playHead(std::make_unique<PlayHead>(options.sampleRate))
{
    // One stereo buffer of one block, shared by every instance in turn.
    buffer.setSize(2, options.blockSize);
}

HostedSession::~HostedSession()
{
    // The audio thread stops first, so no block runs while instances are taken down.
    stop();
    editors.clear(); // windows go before their instances, as hosts close them
    for (auto& instance : instances)
    {
        // Listeners come off before resources are released and the instance is destroyed.
        instance->listen(false);
        instance->plugin->releaseResources();
    }
    instances.clear();
}

const char* HostedSession::formatName(Format format)
{
    switch (format)
    {
        case Format::vst2:
            return "vst2";
        case Format::lv2:
            return "lv2";
        case Format::vst3:
        // Any value other than vst2 and lv2 is named "vst3".
        default:
            return "vst3";
    }
}

bool HostedSession::prepare()
{
    juce::OwnedArray<juce::PluginDescription> found;
    switch (options.format)
    {
        case Format::vst2:
            format = std::make_unique<juce::VSTPluginFormat>();
            format->findAllTypesForFile(found, options.pluginPath);
            break;
        case Format::vst3:
            format = std::make_unique<juce::VST3PluginFormat>();
            format->findAllTypesForFile(found, options.pluginPath);
            break;
        case Format::lv2:
        {
            format = std::make_unique<juce::LV2PluginFormat>();
            // Only the bundle's own folder is searched, so an installed copy cannot stand in.
            const juce::FileSearchPath path(juce::File(options.pluginPath).getParentDirectory().getFullPathName());
            // The LV2 format is told to scan only that folder, and the plug-in is then found by
            // its URI rather than by its path.
            format->searchPathsForPlugins(path, false, false);
            format->findAllTypesForFile(found, options.lv2Uri);
            break;
        }
    }
    if (found.isEmpty())
    {
        events.note("error", consoleRecords::JsonLine().add("text", "no plug-in found").add("path", options.pluginPath.toStdString()),
                    "no plug-in found in " + options.pluginPath.toStdString());
        return false;
    }
    // Only the first type found is used, and every instance is made from it.
    description = std::make_unique<juce::PluginDescription>(*found[0]);
    events.note("plugin",
                consoleRecords::JsonLine()
                    .add("format", formatName(options.format))
                    .add("name", description->name.toStdString())
                    .add("version", description->version.toStdString())
                    .add("path", options.pluginPath.toStdString()),
                description->name.toStdString() + " " + description->version.toStdString() + " ("
                    + formatName(options.format) + ") from " + options.pluginPath.toStdString());
    return true;
}

bool HostedSession::createInstance(int index, std::unique_ptr<juce::AudioPluginInstance>& out)
{
    // prepare() has to have succeeded first; until then no instance can be made.
    if (description == nullptr)
        return false;
    juce::String error;
    out = format->createInstanceFromDescription(*description, options.sampleRate, options.blockSize, error);
    if (out == nullptr)
    {
        events.note("error", consoleRecords::JsonLine().add("text", error.toStdString()),
                    "instance " + std::to_string(index) + " not created: " + error.toStdString());
        return false;
    }
    return true;
}

bool HostedSession::addInstance(int channel)
{
    // The new instance's index is the number of instances so far; on any failure nothing is added
    // to `instances`.
    auto instance = std::make_unique<Instance>(int(instances.size()), events);
    if (!createInstance(instance->index, instance->plugin))
        return false;
    // A negative channel asks for none, leaving the instance its own claim.
    instance->last.master = channel == masterChannel;

    if (channel >= 0)
    {
        // Given a channel as a restored session gives it, before the instance's own
        // claim timer picks the lowest free one: its fresh state with that channel.
        juce::MemoryBlock state;
        instance->plugin->getStateInformation(state);
        if (!withChannel(state, channel))
        {
            events.note("error", consoleRecords::JsonLine().add("text", "cannot give the instance a channel"),
                        "cannot give instance " + std::to_string(instance->index) + " channel " + std::to_string(channel));
            return false;
        }
        // The rewritten state is set before attach, so the instance starts on the given channel.
        instance->plugin->setStateInformation(state.getData(), int(state.getSize()));
    }

    return attach(std::move(instance));
}

bool HostedSession::addInstanceWithState(const juce::MemoryBlock& state)
{
    auto instance = std::make_unique<Instance>(int(instances.size()), events);
    if (!createInstance(instance->index, instance->plugin))
        return false;
    instance->plugin->setStateInformation(state.getData(), int(state.getSize()));
    // For a restored instance the master flag comes from the channel stored in its state.
    instance->last.master = readInfo(*instance->plugin, instance->index).channel == masterChannel;
    return attach(std::move(instance));
}

bool HostedSession::attach(std::unique_ptr<Instance> instance)
{
    // The play head is set before prepareToPlay, and controls are mapped before listening, since
    // listen uses that mapping. Always returns true.
    instance->plugin->setPlayHead(playHead.get());
    instance->plugin->enableAllBuses();
    instance->plugin->prepareToPlay(options.sampleRate, options.blockSize);
    instance->mapControls();
    instance->listen(true);
    instances.push_back(std::move(instance));
    return true;
}

void HostedSession::start()
{
    // Does nothing while a thread already runs; stop() likewise does nothing without one.
    if (audioThread != nullptr)
        return;
    audioThread = std::make_unique<AudioThread>(*this);
    audioThread->startThread(juce::Thread::Priority::high);
}

void HostedSession::stop()
{
    if (audioThread == nullptr)
        return;
    // Waits up to 2000 ms for the thread to finish its current block.
    audioThread->stopThread(2000);
    audioThread.reset();
}

void HostedSession::renderBlock()
{
    // Queued values and ramp steps are applied before processing, so they take effect in this
    // block.
    applyAutomation();
    for (auto& instance : instances)
    {
        // Each instance gets a cleared buffer, so no instance feeds the next, and the output is
        // not kept.
        buffer.clear();
        instance->plugin->processBlock(buffer, midi);
    }
    playHead->advance(options.blockSize);
    // Counts every rendered block, playing or not; ramps are timed by this count, not by the play
    // head.
    samplesRendered += options.blockSize;
}

// ---- Play head ----

void HostedSession::setPlaying(bool playing)
{
    // exchange returns the old value, so transportChanged is sent only when the value changes.
    if (playHead->playing.exchange(playing) != playing)
        events.transportChanged(transport());
}

void HostedSession::setRecording(bool recording)
{
    if (playHead->recording.exchange(recording) != recording)
        events.transportChanged(transport());
}

void HostedSession::locate(double seconds)
{
    // Negative times clamp to 0, and the result is truncated to whole samples; transportChanged is
    // sent even when the position is unchanged.
    playHead->position = int64_t(std::max(0.0, seconds) * options.sampleRate);
    events.transportChanged(transport());
}

bool HostedSession::setFrameRate(const std::string& rate)
{
    for (const auto& entry : frameRates)
        if (rate == entry.name)
        {
            if (playHead->frameRate.exchange(entry.type) != entry.type)
                events.transportChanged(transport());
            return true;
        }
    return false;
}

TransportState HostedSession::transport() const
{
    TransportState state;
    state.playing = playHead->playing.load();
    state.recording = playHead->recording.load();
    state.seconds = double(playHead->position.load()) / options.sampleRate;
    for (const auto& entry : frameRates)
        if (entry.type == playHead->frameRate.load())
            state.frameRate = entry.name;
    return state;
}

// ---- Automation ----

bool HostedSession::setValue(int instance, int control, float value)
{
    // NaN and infinite values are rejected, and the rest are clamped to 0..1; the value is only
    // queued, to be set on the audio thread at the start of the next block.
    if (instance < 0 || instance >= numInstances() || control < 0 || control >= numControls || !std::isfinite(value))
        return false;
    std::lock_guard<std::mutex> guard(automationLock);
    pendingValues.push_back({ instance, control, juce::jlimit(0.0f, 1.0f, value) });
    return true;
}

// Needs at least one step and a positive duration; both ends are clamped to 0..1.
bool HostedSession::ramp(int instance, int control, float from, float to, double seconds, int steps, bool loop)
{
    if (instance < 0 || instance >= numInstances() || control < 0 || control >= numControls || steps < 1
        || seconds <= 0.0)
        return false;
    Ramp next;
    next.instance = instance;
    next.control = control;
    next.from = juce::jlimit(0.0f, 1.0f, from);
    next.to = juce::jlimit(0.0f, 1.0f, to);
    next.seconds = seconds;
    next.steps = steps;
    next.loop = loop;
    std::lock_guard<std::mutex> guard(automationLock);
    // One ramp per control: a new one replaces a running one.
    ramps.erase(std::remove_if(ramps.begin(), ramps.end(),
                               [&](const Ramp& r) { return r.instance == instance && r.control == control; }),
                ramps.end());
    ramps.push_back(next);
    return true;
}

void HostedSession::applyAutomation()
{
    // Queued values are taken under the lock and the queue is left empty; ramp steps are added to
    // the same list.
    std::vector<PendingValue> toApply;
    {
        std::lock_guard<std::mutex> guard(automationLock);
        toApply.swap(pendingValues);
        const int64_t now = samplesRendered.load();
        for (auto& r : ramps)
        {
            // A ramp with a negative start sample starts at the current block.
            if (r.startSample < 0)
                r.startSample = now;
            const double elapsed = double(now - r.startSample) / options.sampleRate;
            // The step is whole elapsed step lengths, capped at steps. Example: from 0 to 1 over 1
            // s in 4 steps at 48 kHz, 24000 samples in gives 0.5 s / 0.25 s = step 2 and the value
            // 0.5; from 48000 samples on it stays at 4, the value 1.
            const int step = std::min(r.steps, int(std::floor(elapsed / (r.seconds / r.steps))));
            if (step != r.lastStep)
            {
                r.lastStep = step;
                toApply.push_back({ r.instance, r.control, r.from + (r.to - r.from) * float(step) / float(r.steps) });
            }
            // A looping ramp swaps its ends and restarts from now; a finished one is marked with
            // steps -1 and removed below.
            if (step >= r.steps)
            {
                if (r.loop)
                {
                    std::swap(r.from, r.to);
                    r.startSample = now;
                    r.lastStep = 0; // its first value is the one just set
                }
                else
                    r.steps = -1; // done
            }
        }
        ramps.erase(std::remove_if(ramps.begin(), ramps.end(), [](const Ramp& r) { return r.steps < 0; }), ramps.end());
    }
    // Values are set outside the lock, so the parameter listeners and events they trigger run
    // without holding automationLock.
    for (const auto& pending : toApply)
    {
        auto* parameter = instances[size_t(pending.instance)]->parameterOfControl[size_t(pending.control)];
        if (parameter == nullptr)
            continue;
        parameter->setValue(pending.value);
        events.automation(pending.instance, pending.control, pending.value);
    }
}

// ---- State ----

InstanceInfo HostedSession::readInfo(juce::AudioPluginInstance& plugin, int index)
{
    // Without a session document the info has only its index and the defaults of InstanceInfo.
    InstanceInfo info;
    info.index = index;
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    const auto document = sessionDocument(state);
    if (document == nullptr)
        return info;
    info.channel = document->getIntAttribute("channel", -1);
    info.width = document->getIntAttribute("channelWidth", 1);
    info.setupName = document->getStringAttribute("setupName").toStdString();
    const int numNames = document->getIntAttribute("numNames", 0);
    // At most 16 channel names are read, whatever numNames says.
    for (int k = 0; k < numNames && k < 16; ++k)
        info.names.push_back(document->getStringAttribute("ChannelName:" + juce::String(k)).toStdString());
    info.master = info.channel == masterChannel;
    return info;
}

InstanceInfo HostedSession::info(int instance) const
{
    if (instance < 0 || instance >= numInstances())
        return {};
    return instances[size_t(instance)]->last;
}

void HostedSession::refreshInfo()
{
    for (auto& instance : instances)
    {
        const auto now = readInfo(*instance->plugin, instance->index);
        const auto& last = instance->last;
        // A change in channel, width, names or setup name is reported; master follows the channel
        // and is not compared on its own.
        if (!instance->reported || now.channel != last.channel || now.width != last.width || now.names != last.names
            || now.setupName != last.setupName)
        {
            instance->last = now;
            instance->reported = true;
            events.instanceChanged(now);
        }
    }
}

float HostedSession::parameterValue(int instance, int control) const
{
    if (instance < 0 || instance >= numInstances() || control < 0 || control >= numControls)
        return 0.0f;
    const auto* parameter = instances[size_t(instance)]->parameterOfControl[size_t(control)];
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

bool HostedSession::saveSession(const juce::File& file)
{
    juce::XmlElement session("ZemlarkSession");
    session.setAttribute("format", formatName(options.format));
    session.setAttribute("plugin", options.pluginPath);
    for (auto& instance : instances)
    {
        juce::MemoryBlock state;
        instance->plugin->getStateInformation(state);
        auto* element = session.createNewChildElement("Instance");
        // The index is written, but loadSession adds instances in file order and does not read it.
        element->setAttribute("index", instance->index);
        element->setAttribute("state", state.toBase64Encoding());
    }
    const bool written = session.writeTo(file);
    events.note(written ? "saved" : "error",
                consoleRecords::JsonLine().add("file", file.getFullPathName().toStdString()).add("instances", numInstances()),
                (written ? "saved " : "could not save ") + file.getFullPathName().toStdString());
    return written;
}

bool HostedSession::loadSession(const juce::File& file)
{
    const auto session = juce::XmlDocument::parse(file);
    if (session == nullptr || !session->hasTagName("ZemlarkSession"))
    {
        events.note("error", consoleRecords::JsonLine().add("file", file.getFullPathName().toStdString()),
                    "not a session file: " + file.getFullPathName().toStdString());
        return false;
    }
    // Each format wraps the plug-in's state its own way: a session loads into its own format only.
    const auto savedFormat = session->getStringAttribute("format");
    // The stored format name must match this session's format exactly.
    if (savedFormat != formatName(options.format))
    {
        events.note("error", consoleRecords::JsonLine().add("file", file.getFullPathName().toStdString()).add("format", savedFormat.toStdString()),
                    "the session was saved with " + savedFormat.toStdString() + "; load it with --format " + savedFormat.toStdString());
        return false;
    }
    int loaded = 0;
    // Loaded instances are added after any already present; the first bad state or failed instance
    // stops the load, and the instances added before it stay.
    for (auto* element : session->getChildWithTagNameIterator("Instance"))
    {
        juce::MemoryBlock state;
        if (!state.fromBase64Encoding(element->getStringAttribute("state")) || !addInstanceWithState(state))
            return false;
        ++loaded;
    }
    events.note("loaded", consoleRecords::JsonLine().add("file", file.getFullPathName().toStdString()).add("instances", loaded),
                "loaded " + std::to_string(loaded) + " instances from " + file.getFullPathName().toStdString());
    return true;
}

void HostedSession::openEditors()
{
    for (auto& instance : instances)
    {
        // Instances that give no editor are skipped.
        std::unique_ptr<juce::AudioProcessorEditor> editor(instance->plugin->createEditorIfNeeded());
        if (editor == nullptr)
            continue;
        // A bare desktop window, as the host tests open them: a window with a native
        // title bar sets properties the plug-in's own copy of JUCE has not made atoms for.
        editor->setName("ZemlarkControl " + juce::String(instance->index + 1));
        // Windows cascade by 60 pixels per index: instance 2 opens at (160, 160).
        editor->setTopLeftPosition(40 + 60 * instance->index, 40 + 60 * instance->index);
        editor->addToDesktop(0);
        editor->setVisible(true);
        // Editors are kept here so the destructor can close them before their instances.
        editors.push_back(std::move(editor));
    }
}
