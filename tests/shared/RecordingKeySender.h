// A keystroke sender that only remembers what it was asked to post.
#pragma once

#include "KeySender.h"

#include <ostream>
#include <vector>

// One posted keystroke. Equality and the hex printer let gtest compare whole sequences and print
// them readably when they differ.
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
    // Sends nothing anywhere: each call only appends, so posted holds every call in the order it
    // was made.
    void postKey(int macKeyCode, bool down) override { posted.push_back({ macKeyCode, down }); }

    std::vector<PostedKey> posted;
};
