// Lines from standard input, read on their own thread so that the program's loop
// never blocks on a prompt: poll next() for each complete line. The end of the input
// reads as one last "quit" line. Used by both tools' prompts.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class LineInput
{
public:
    LineInput() = default;
    ~LineInput();
    LineInput(const LineInput&) = delete;
    LineInput& operator=(const LineInput&) = delete;

    void start();
    // The next complete line, if one has arrived.
    bool next(std::string& line);

private:
    void run();
    void push(const std::string& line);

    std::atomic<bool> done { false };
    std::mutex lock; // lines
    std::deque<std::string> lines;
    std::thread worker;
};
