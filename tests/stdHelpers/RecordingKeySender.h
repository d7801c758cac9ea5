// A keystroke sender that only remembers what it was asked to post.
#pragma once

#include "KeySender.h"

#include <mutex>
#include <ostream>
#include <vector>

struct PostedKey
{
    int keyCode;
    bool down;

    friend bool operator==(const PostedKey& a, const PostedKey& b) { return a.keyCode == b.keyCode && a.down == b.down; }
    friend std::ostream& operator<<(std::ostream& out, const PostedKey& key)
    {
        return out << "0x" << std::hex << key.keyCode << std::dec << (key.down ? " down" : " up");
    }
};

class RecordingKeySender : public korKeys::KeySender
{
public:
    void postKey(int macKeyCode, bool down) override
    {
        std::lock_guard<std::mutex> guard(lock);
        posted.push_back({ macKeyCode, down });
    }

    // While another thread may still post (a console cycle).
    std::vector<PostedKey> snapshot() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return posted;
    }

    std::vector<PostedKey> posted;

private:
    mutable std::mutex lock;
};
