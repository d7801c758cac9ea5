// Small helpers for the protocol tests: frame bytes, hand-built frames and a
// capture of debug lines (so expected assertions can be checked, not printed).
#pragma once

#include "CommsBlock.h"
#include "../support/DebugLines.h"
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

