/*
 * Records the thread's name and, on Linux, passes it to pthread, so the name the OS holds can be
 * shorter than the stored one.
 */
#include "ThreadNamer.h"

#include <cstdio>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace
{
#if defined(__linux__)
constexpr size_t linuxNameLimit = 15; // 16 bytes with the terminator
#endif
} // namespace

void CThreadNamer::setThreadName(const char* newName)
{
    name = newName ? newName : "";
#if defined(__linux__)
    // Truncated first, since pthread_setname_np rejects names longer than 15 characters plus the
    // terminator.
    pthread_setname_np(pthread_self(), name.substr(0, linuxNameLimit).c_str());
#else
    std::fputs("Thread Naming Not supported on this playform yet \n", stdout);
#endif
}

std::string CThreadNamer::currentOsName()
{
#if defined(__linux__)
    char buffer[32] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof(buffer)) == 0)
        return buffer;
#endif
    return {};
}
