// Loads the VST2 the way Audacity 3.2 does on Linux: dlopen with RTLD_DEEPBIND from a C++
// program that itself uses std::cerr. Such a program holds a copy-relocated std::cerr, which
// the C++ runtime's start-up constructs; a plug-in bound deeply to libstdc++.so's own
// std::cerr saw an unconstructed stream and crashed on its first diagnostic line.
// Exit 0: the plug-in loaded, ran, closed and wrote nothing to the host's stdout or stderr.
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
VstIntPtr host(AEffect*, int opcode, int, VstIntPtr, void* ptr, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterGetProductString && ptr != nullptr)
    {
        std::strcpy(static_cast<char*>(ptr), "Audacity");
        return 1;
    }
    return 0;
}

// Points fd at a file for the plug-in's calls; gives back what was written there.
class Capture
{
public:
    Capture(int fdIn, const std::string& path) : fd(fdIn), file(path)
    {
        std::fflush(nullptr);
        saved = dup(fd);
        const int target = open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        dup2(target, fd);
        close(target);
    }

    std::string finish()
    {
        std::fflush(nullptr);
        dup2(saved, fd);
        close(saved);
        std::string text;
        if (FILE* in = std::fopen(file.c_str(), "rb"))
        {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
                text.append(buffer, n);
            std::fclose(in);
        }
        return text;
    }

private:
    int fd;
    int saved = -1;
    std::string file;
};

int fail(const std::string& why)
{
    std::cerr << "deepbind host: " << why << std::endl;
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return fail("usage: zc-deepbind-host PLUGIN.so WORK_DIR");
    // The host's own use of the stream: this is what gives the program its copy of std::cerr.
    std::cerr << "deepbind host: loading " << argv[1] << std::endl;

    const std::string work = argv[2];
    Capture out(STDOUT_FILENO, work + "/plugin-stdout.txt");
    Capture err(STDERR_FILENO, work + "/plugin-stderr.txt");

    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (library == nullptr)
    {
        err.finish();
        out.finish();
        return fail(std::string("dlopen: ") + dlerror());
    }
    using EntryPoint = AEffect* (*)(audioMasterCallback);
    auto entry = reinterpret_cast<EntryPoint>(dlsym(library, "VSTPluginMain"));
    AEffect* effect = entry != nullptr ? entry(host) : nullptr;
    bool passedThrough = false;
    if (effect != nullptr)
    {
        constexpr int frames = 256;
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        effect->dispatcher(effect, effSetBlockSize, 0, frames, nullptr, 0.0f);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        std::vector<float> inL(frames), inR(frames), outL(frames, 9.0f), outR(frames, 9.0f);
        for (int i = 0; i < frames; ++i)
        {
            inL[size_t(i)] = float(i % 17) / 17.0f - 0.5f;
            inR[size_t(i)] = float(i % 5) / 5.0f - 0.5f;
        }
        float* inputs[] = { inL.data(), inR.data() };
        float* outputs[] = { outL.data(), outR.data() };
        effect->processReplacing(effect, inputs, outputs, frames);
        passedThrough = outL == inL && outR == inR;
        effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    dlclose(library);
    const std::string errText = err.finish();
    const std::string outText = out.finish();

    if (effect == nullptr)
        return fail("VSTPluginMain gave no effect");
    if (!passedThrough)
        return fail("audio changed on its way through the plug-in");
    if (!outText.empty() || !errText.empty())
        return fail("the plug-in wrote to the host's output:\n--- stdout\n" + outText + "--- stderr\n" + errText);
    std::cerr << "deepbind host: loaded, passed audio, closed, wrote nothing" << std::endl;
    return 0;
}
