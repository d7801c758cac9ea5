// Small helpers for the protocol tests: frame bytes, hand-built frames and a
// capture of debug lines (so expected assertions can be checked, not printed).
#pragma once

#include "CommsBlock.h"
#include "DebugOutput.h"

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes frameBytes(const CommsBlock& block)
{
    return Bytes(block.getRawData(), block.getRawData() + block.getRawLen());
}

// A received block built from a payload (tag first), as the transport builds it.
inline CommsBlock receivedBlock(const Bytes& payload)
{
    return CommsBlock(payload.data(), unsigned(payload.size()));
}

inline void appendLE32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

class DebugLines
{
public:
    DebugLines() : startCount(korDebug::assertionCount())
    {
        captured().clear();
        korDebug::setSink([](const std::string& line) { captured().push_back(line); });
    }
    ~DebugLines() { korDebug::setSink(nullptr); }

    long assertions() const { return korDebug::assertionCount() - startCount; }
    const std::vector<std::string>& lines() const { return captured(); }
    bool anyContains(const std::string& text) const
    {
        for (const auto& line : captured())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    static std::vector<std::string>& captured()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    long startCount;
};
