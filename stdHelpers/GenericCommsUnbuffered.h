// A link without worker threads: the caller reads and writes itself (scripted consoles, tools).
#pragma once

#include "CommsBlock.h"
#include "DebugOutput.h"
#include "GenericCommsBase.h"

#include <functional>
#include <string>

namespace aComms
{
class GenericCommsUnbuffered : public GenericComms
{
public:
    using ReceiveCallback = std::function<void(unsigned int, CommsBlockPtr)>;

    // There is no thread to call a callback from: one given here is ignored (debug assertion).
    GenericCommsUnbuffered(std::string linkName, ReceiveCallback callback)
    {
        KOR_DEBUG_ASSERT(!callback);
        GenericComms::setName(std::move(linkName));
    }

    void terminateObject() override {}
};
} // namespace aComms
