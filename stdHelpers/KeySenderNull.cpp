/*
 * Drops every key and logs only the first, process-wide, through an atomic flag; without X11 keys
 * it is also the platform sender.
 */
#include "KeySender.h"

#include "DebugOutput.h"

#include <atomic>

namespace korKeys
{
void NullKeySender::postKey(int, bool)
{
    static std::atomic<bool> told { false };
    if (!told.exchange(true))
        korDebug::output("Keystrokes to the host are not supported on this platform; console transport keys are ignored");
}

#if !ZC_X11_KEYS
KeySender& platformKeySender()
{
    static NullKeySender sender;
    return sender;
}
#endif
} // namespace korKeys
