/*
 * Keeps a private duplicate of the original standard output for writeOut and repoints descriptor 1
 * elsewhere. One mutex serializes writes, so lines from different threads never interleave.
 */
#include "ToolOutput.h"

#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace toolOutput
{
namespace
{
std::mutex lock;
int outputFd = STDOUT_FILENO;
} // namespace

void claimStandardOutput(bool keepLibraryLines)
{
    std::fflush(stdout);
    const int kept = dup(STDOUT_FILENO);
    // If dup fails nothing changes, and writeOut keeps using descriptor 1.
    if (kept < 0)
        return;
    // Child processes do not inherit this descriptor.
    fcntl(kept, F_SETFD, FD_CLOEXEC);
    const int library = keepLibraryLines ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY);
    if (library >= 0)
    {
        dup2(library, STDOUT_FILENO);
        close(library);
    }
    outputFd = kept;
}

void writeOut(const std::string& text)
{
    std::lock_guard<std::mutex> guard(lock);
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0)
    {
        const ssize_t written = write(outputFd, data, left);
        if (written <= 0)
            return; // the reader has gone
        data += written;
        left -= size_t(written);
    }
}
} // namespace toolOutput
