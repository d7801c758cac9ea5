// zc-lv2-pass: a minimal LV2 host (lilv) that runs a WAV file through one plug-in.
//
//   zc-lv2-pass [--wide-block-length] [--values FILE] <bundle dir> <plugin URI> <in.wav> <out.wav> [block size]
//   zc-lv2-pass --noise <out.wav> <channels> <rate> <frames>   deterministic test signal
//
//   --wide-block-length  the block bounds as Audacity 3.2 gives them: atom:Int options whose
//                        bodies are 8 bytes wide (its size_t)
//   --values FILE        writes every patch:Set the plug-in sends, one "PHASE URI VALUE" line
//                        each: PHASE "first" for the first run, "get" for the run after the
//                        host's patch:Get (sent with the second block)
//
// The host offers what the framework's LV2 plug-ins require (URID map, options with the
// block bounds and the sample rate, bounded block length), connects every audio port, an
// empty atom sequence in, an atom buffer out, and the control ports at their defaults,
// and runs the file in blocks of the given size (the last one shorter). Output samples
// are written as 32-bit float, like the input, without the time-stamped PEAK chunk, so
// equal samples give equal files.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Prints the message with the tool's prefix to stderr and returns 1, so callers can end with
// `return fail(...)` as the process exit status.
int fail(const std::string& message)
{
    std::fprintf(stderr, "zc-lv2-pass: %s\n", message.c_str());
    return 1;
}

// URIDs handed out in order of first request.
struct UridMap
{
    // A linear search over the URIs seen so far: a known URI gets its position plus one, and a new
    // one is appended and gets the new size, so URIDs start at 1 and 0 is never handed out.
    // Example: the first URI mapped gets 1, a second distinct one gets 2, and mapping the first
    // again returns 1. The handle is the UridMap itself.
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = static_cast<UridMap*>(handle)->uris;
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return LV2_URID(i + 1);
        uris.emplace_back(uri);
        return LV2_URID(uris.size());
    }
    // Entry i holds the URI of URID i + 1; writePatchSets relies on this to turn a URID back into
    // its text.
    std::vector<std::string> uris;
    // The map handle is `this`, so a copy of a UridMap would still hand its feature's calls to the
    // original; the object has to stay where it was made while the plug-in holds the feature.
    LV2_URID_Map feature { this, &UridMap::map };
};

// 32-bit float WAV of the given size.
SF_INFO floatWavInfo(int channels, int rate)
{
    // Value-initialised, so every field except the three set below starts at zero.
    SF_INFO info {};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    return info;
}

// Opens a float WAV for writing without the PEAK chunk: it carries the time of writing,
// and two files of the same samples written a second apart must still compare equal.
SNDFILE* openFloatWavForWriting(const char* path, SF_INFO& info)
{
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    // The PEAK chunk is switched off straight after opening, before any sample is written.
    if (file != nullptr)
        sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return file;
}

int writeNoise(const char* path, int channels, int rate, sf_count_t frames)
{
    SF_INFO info = floatWavInfo(channels, rate);
    SNDFILE* file = openFloatWavForWriting(path, info);
    if (file == nullptr)
        return fail(std::string("cannot write ") + path);
    // A fixed seed, so the same channels, rate and frame count always give the same file.
    std::mt19937 random(20261213);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::vector<float> frame(static_cast<size_t>(channels));
    // One frame per write, each drawing one value per channel in channel order, so the order of
    // draws fixes which sample lands in which channel.
    for (sf_count_t i = 0; i < frames; ++i)
    {
        for (auto& s : frame)
            s = sample(random);
        sf_writef_float(file, frame.data(), 1);
    }
    sf_close(file);
    return 0;
}

struct HostOptions
{
    bool wideBlockLength = false;
    const char* valuesPath = nullptr;
};

// Writes the patch:Set objects of one output sequence as "PHASE URI VALUE" lines.
void writePatchSets(FILE* file, const char* phase, const LV2_Atom_Sequence* sequence, UridMap& urids)
{
    // These URIs are mapped through the same map the plug-in was given, so the numbers compare
    // directly with the URIDs in its output.
    const LV2_URID objectType = UridMap::map(&urids, LV2_ATOM__Object);
    const LV2_URID setType = UridMap::map(&urids, LV2_PATCH__Set);
    const LV2_URID propertyKey = UridMap::map(&urids, LV2_PATCH__property);
    const LV2_URID valueKey = UridMap::map(&urids, LV2_PATCH__value);
    const LV2_URID floatType = UridMap::map(&urids, LV2_ATOM__Float);
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
    {
        if (event->body.type != objectType)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (object->body.otype != setType)
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // The key list ends with 0; a key the object lacks leaves its pointer null, and that event
        // is skipped below.
        lv2_atom_object_get(object, propertyKey, &property, valueKey, &value, 0);
        if (property == nullptr || value == nullptr || value->type != floatType)
            continue;
        // The property body is taken as a URID and looked up in the map; one that is 0 or past the
        // last handed-out URID is skipped rather than printed. A printed line reads like "first
        // <property URI> 0.500000".
        const LV2_URID urid = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
        if (urid == 0 || urid > urids.uris.size())
            continue;
        std::fprintf(file, "%s %s %.6f\n", phase, urids.uris[urid - 1].c_str(),
                     double(reinterpret_cast<const LV2_Atom_Float*>(value)->body));
    }
}

struct World
{
    // Owns the lilv world for the life of the object and every node made through uri().
    World() : world(lilv_world_new()) {}
    ~World() { lilv_world_free(world); }
    // emplace_back returns the new element, so the node is both kept for freeNodes and handed
    // back.
    LilvNode* uri(const char* text) { return nodes.emplace_back(lilv_new_uri(world, text)); }
    void freeNodes()
    {
        for (auto* node : nodes)
            lilv_node_free(node);
        // Stops the writer and releases every node made through uri(); the destructor frees only
        // the world.
        nodes.clear();
    }
    LilvWorld* world;
    std::vector<LilvNode*> nodes;
};

// Opens the input, loads the bundle and finds the plug-in, instantiates it with the URID map,
// options and bounded-block-length features, then connects ports, opens the output and runs the
// file block by block. Returns 0 on success, or 1 through fail().
int pass(const char* bundlePath, const char* pluginUri, const char* inPath, const char* outPath, int blockSize,
         const HostOptions& hostOptions)
{
    SF_INFO inInfo {};
    SNDFILE* in = sf_open(inPath, SFM_READ, &inInfo);
    if (in == nullptr)
        return fail(std::string("cannot read ") + inPath);
    const int channels = inInfo.channels;

    World w;
    std::string bundleUri = std::string("file://") + bundlePath;
    // lilv takes a bundle URI that ends in a slash, so one is added when the path lacks it.
    if (bundleUri.back() != '/')
        bundleUri += '/';
    LilvNode* bundle = w.uri(bundleUri.c_str());
    lilv_world_load_bundle(w.world, bundle);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w.world), w.uri(pluginUri));
    if (plugin == nullptr)
        return fail(std::string("no plug-in ") + pluginUri + " in " + bundlePath);

    UridMap urids;
    const int32_t minBlock = 1;
    const int32_t maxBlock = blockSize;
    // The bound values live in this frame and the options point at them, so they stay valid for
    // the whole run. With wide set, the options still say atom:Int but their bodies are size_t
    // wide.
    const size_t wideMinBlock = 1;
    const size_t wideMaxBlock = size_t(blockSize);
    const bool wide = hostOptions.wideBlockLength;
    const uint32_t blockBytes = wide ? sizeof(size_t) : sizeof(int32_t);
    const void* minValue = wide ? static_cast<const void*>(&wideMinBlock) : &minBlock;
    const void* maxValue = wide ? static_cast<const void*>(&wideMaxBlock) : &maxBlock;
    const float rate = float(inInfo.samplerate);
    LV2_URID intType = UridMap::map(&urids, LV2_ATOM__Int);
    LV2_URID floatType = UridMap::map(&urids, LV2_ATOM__Float);
    // Nominal and maximum block length both point at the block size. The list ends with an
    // all-zero entry.
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, UridMap::map(&urids, LV2_BUF_SIZE__minBlockLength), blockBytes, intType, minValue },
        { LV2_OPTIONS_INSTANCE, 0, UridMap::map(&urids, LV2_BUF_SIZE__maxBlockLength), blockBytes, intType, maxValue },
        { LV2_OPTIONS_INSTANCE, 0, UridMap::map(&urids, LV2_BUF_SIZE__nominalBlockLength), blockBytes, intType, maxValue },
        { LV2_OPTIONS_INSTANCE, 0, UridMap::map(&urids, "http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof(float), floatType, &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options) };
    // This feature carries no data: it promises that no run gets more frames than maxBlockLength.
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvInstance* instance = lilv_plugin_instantiate(plugin, inInfo.samplerate, features);
    if (instance == nullptr)
        return fail("the plug-in did not instantiate");

    LilvNode* audioClass = w.uri(LV2_CORE__AudioPort);
    LilvNode* controlClass = w.uri(LV2_CORE__ControlPort);
    LilvNode* atomClass = w.uri(LV2_ATOM__AtomPort);
    LilvNode* inputClass = w.uri(LV2_CORE__InputPort);

    const uint32_t numPorts = lilv_plugin_get_num_ports(plugin);
    std::vector<float> defaults(numPorts);
    // lilv fills the default of every port, with NaN where a port has none; control ports below
    // turn NaN into 0.
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    std::vector<float> controls(numPorts, 0.0f);
    std::vector<std::vector<float>> audioIn, audioOut;
    audioIn.reserve(numPorts);
    audioOut.reserve(numPorts);

    // 64 KiB per atom buffer, stored as uint64_t so the sequence header is 8-byte aligned.
    constexpr uint32_t atomCapacity = 1 << 16;
    std::vector<uint64_t> atomIn(atomCapacity / 8), atomOut(atomCapacity / 8);
    const LV2_URID sequenceType = UridMap::map(&urids, LV2_ATOM__Sequence);
    const LV2_URID chunkType = UridMap::map(&urids, LV2_ATOM__Chunk);
    std::vector<LV2_Atom_Sequence*> atomOutputs;
    LV2_Atom_Sequence* atomInput = nullptr;

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const bool input = lilv_port_is_a(plugin, port, inputClass);
        // Audio buffers are added in port-index order, so the c-th audio input and the c-th audio
        // output carry file channel c.
        if (lilv_port_is_a(plugin, port, audioClass))
        {
            auto& buffers = input ? audioIn : audioOut;
            buffers.emplace_back(size_t(blockSize), 0.0f);
            lilv_instance_connect_port(instance, i, buffers.back().data());
        }
        else if (lilv_port_is_a(plugin, port, controlClass))
        {
            controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port(instance, i, &controls[i]);
        }
        else if (lilv_port_is_a(plugin, port, atomClass))
        {
            // Every atom input shares one buffer and every atom output another; atomInput keeps
            // the last input connected.
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(input ? atomIn.data() : atomOut.data());
            if (!input)
                atomOutputs.push_back(sequence);
            else
                atomInput = sequence;
            // An empty sequence: its size covers only the body header, with no events, and unit 0.
            sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
            sequence->atom.type = sequenceType;
            sequence->body.unit = 0;
            sequence->body.pad = 0;
            lilv_instance_connect_port(instance, i, sequence);
        }
        else
        {
            // Ports of any other class are connected to null.
            lilv_instance_connect_port(instance, i, nullptr);
        }
    }
    // The file's channel count must equal both the number of audio inputs and the number of audio
    // outputs.
    if (int(audioIn.size()) != channels || int(audioOut.size()) != channels)
    {
        lilv_instance_free(instance);
        return fail("the file has " + std::to_string(channels) + " channels, the plug-in "
                    + std::to_string(audioIn.size()) + " in and " + std::to_string(audioOut.size()) + " out");
    }

    SF_INFO outInfo = floatWavInfo(channels, inInfo.samplerate);
    SNDFILE* out = openFloatWavForWriting(outPath, outInfo);
    if (out == nullptr)
    {
        lilv_instance_free(instance);
        return fail(std::string("cannot write ") + outPath);
    }

    FILE* values = nullptr;
    if (hostOptions.valuesPath != nullptr && (values = std::fopen(hostOptions.valuesPath, "w")) == nullptr)
    {
        lilv_instance_free(instance);
        return fail(std::string("cannot write ") + hostOptions.valuesPath);
    }
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &urids.feature);

    lilv_instance_activate(instance);
    std::vector<float> interleaved(size_t(blockSize) * size_t(channels));
    // Runs until sf_readf_float returns no frames; with --values, blocks 0 to 2 first rewrite the
    // input sequence.
    for (int block = 0;; ++block)
    {
        // The second block carries the host's patch:Get (what jalv and Qtractor send).
        if (atomInput != nullptr && values != nullptr && block <= 2)
        {
            // The input sequence is rebuilt from empty, so block 1 holds only the patch:Get object
            // at frame 0 with no subject, and blocks 0 and 2 hold no events. From block 3 the
            // empty sequence of block 2 stays in place.
            lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(atomInput), atomCapacity);
            LV2_Atom_Forge_Frame sequenceFrame;
            lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);
            if (block == 1)
            {
                LV2_Atom_Forge_Frame objectFrame;
                lv2_atom_forge_frame_time(&forge, 0);
                lv2_atom_forge_object(&forge, &objectFrame, 0, UridMap::map(&urids, LV2_PATCH__Get));
                lv2_atom_forge_pop(&forge, &objectFrame);
            }
            lv2_atom_forge_pop(&forge, &sequenceFrame);
        }
        // The last block may be shorter; only `frames` samples of each port buffer are filled, run
        // and written.
        const sf_count_t frames = sf_readf_float(in, interleaved.data(), blockSize);
        if (frames <= 0)
            break;
        for (int c = 0; c < channels; ++c)
            for (sf_count_t f = 0; f < frames; ++f)
                audioIn[size_t(c)][size_t(f)] = interleaved[size_t(f) * size_t(channels) + size_t(c)];
        for (auto* sequence : atomOutputs)
        {
            // Before each run every output sequence is reset to a Chunk whose size is the room the
            // plug-in may write into; the plug-in then writes its sequence over it.
            sequence->atom.size = atomCapacity - sizeof(LV2_Atom); // room the plug-in may fill
            sequence->atom.type = chunkType;
        }
        lilv_instance_run(instance, uint32_t(frames));
        // Only the first two runs are recorded: block 0 as "first", and block 1, the run that
        // carried patch:Get, as "get".
        if (values != nullptr && block <= 1)
            for (auto* sequence : atomOutputs)
                writePatchSets(values, block == 0 ? "first" : "get", sequence, urids);
        for (int c = 0; c < channels; ++c)
            for (sf_count_t f = 0; f < frames; ++f)
                interleaved[size_t(f) * size_t(channels) + size_t(c)] = audioOut[size_t(c)][size_t(f)];
        sf_writef_float(out, interleaved.data(), frames);
    }
    // The instance is deactivated and freed before the files are closed and the nodes freed.
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    if (values != nullptr)
        std::fclose(values);
    sf_close(out);
    sf_close(in);
    w.freeNodes();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // The noise form needs exactly five arguments after the program name; atoi and atoll read text
    // that is not a number as 0.
    if (argc == 6 && std::strcmp(argv[1], "--noise") == 0)
        return writeNoise(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoll(argv[5]));
    HostOptions hostOptions;
    int first = 1;
    // Leading arguments that begin with "--" are options; --values takes the next argument as its
    // file, and a --values with no argument after it is reported as unknown.
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first)
    {
        if (std::strcmp(argv[first], "--wide-block-length") == 0)
            hostOptions.wideBlockLength = true;
        else if (std::strcmp(argv[first], "--values") == 0 && first + 1 < argc)
            hostOptions.valuesPath = argv[++first];
        else
            return fail(std::string("unknown option ") + argv[first]);
    }
    const int rest = argc - first;
    if (rest == 4 || rest == 5)
    {
        // Without a fifth argument the block size is 512; text that is not a number reads as 0 and
        // fails the range check.
        const int block = rest == 5 ? std::atoi(argv[first + 4]) : 512;
        if (block < 1 || block > 1 << 16)
            return fail("block size must be 1..65536");
        return pass(argv[first], argv[first + 1], argv[first + 2], argv[first + 3], block, hostOptions);
    }
    std::fprintf(stderr, "usage: zc-lv2-pass [--wide-block-length] [--values FILE] <bundle dir> <plugin URI> <in.wav> <out.wav> [block size]\n"
                         "       zc-lv2-pass --noise <out.wav> <channels> <rate> <frames>\n");
    return 2;
}
