// zc-console-sim: connects to a running plug-in like the console would, answers its
// heartbeats, sends the records named on the command line and prints what arrives.
//
//   zc-console-sim PORT [--silent] [--seconds N] [--param CH CTL VALUE] [--touch CH CTL 0|1]
//                       [--command CODE CH] [--desk CHANNELS]
#include "ConsoleSim.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace
{
int usage()
{
    std::cerr << "usage: zc-console-sim PORT [--silent] [--seconds N] [--param CH CTL VALUE]\n"
                 "                      [--touch CH CTL 0|1] [--command CODE CH] [--desk CHANNELS]\n"
                 "  --silent     do not answer heartbeats (the plug-in drops us after about 40 s)\n";
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const int port = std::atoi(argv[1]);
    int seconds = 5;
    bool silent = false;
    std::vector<CommsBlockPtr> toSend;

    for (int i = 2; i < argc; ++i)
    {
        const std::string option = argv[i];
        const auto needs = [&](int n) { return i + n < argc; };
        if (option == "--silent")
            silent = true;
        else if (option == "--seconds" && needs(1))
            seconds = std::atoi(argv[++i]);
        else if (option == "--param" && needs(3))
        {
            const int channel = std::atoi(argv[i + 1]);
            const int control = std::atoi(argv[i + 2]);
            toSend.push_back(ZCP::makeBlock(ZCP::setParameter(channel, control, std::strtof(argv[i + 3], nullptr))));
            i += 3;
        }
        else if (option == "--touch" && needs(3))
        {
            toSend.push_back(ZCP::makeBlock(
                ZCP::setParameterTouch(std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3]) != 0)));
            i += 3;
        }
        else if (option == "--command" && needs(2))
        {
            const auto code = ZCP::gCommands(std::atoi(argv[i + 1]));
            toSend.push_back(ZCP::makeBlock(ZCP::zemCommand(code, std::atoi(argv[i + 2]))));
            i += 2;
        }
        else if (option == "--desk" && needs(1))
        {
            ZCP::DeskUsage desk;
            desk.numberOfChannels = uint32_t(std::atoi(argv[++i]));
            for (int c = 0; c < int(desk.numberOfChannels) && c < ZCP::numChannels; ++c)
                desk.availableChannels.set(c, true);
            toSend.push_back(ZCP::makeBlock(ZCP::deskUsageComms(desk)));
        }
        else
            return usage();
    }

    ConsoleSim console(!silent);
    console.setObserver([](const CommsBlock& block) { std::cout << "<- " << ConsoleSim::describe(block) << std::endl; });
    if (!console.connect(port, 3000))
    {
        std::cerr << "no plug-in listening on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::cout << "connected to 127.0.0.1:" << port << std::endl;

    // Like the console: move things only once the instances are listening, i.e. after
    // they have sent their values (a new connection clears whatever came earlier).
    if (!toSend.empty() && !console.waitForTag(ZCP::setParameterTag, 1, 5000))
        std::cout << "no instance sent its values within 5 s; sending anyway" << std::endl;
    for (const auto& block : toSend)
    {
        std::cout << "-> " << ConsoleSim::describe(*block) << std::endl;
        console.send(block);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end && console.attached())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::cout << (console.attached() ? "done" : "dropped by the plug-in") << std::endl;
    return 0;
}
