#include "DesktopOpen.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zemFuncts
{
namespace
{
bool isAbsolute(const std::string& path)
{
    return !path.empty() && path.front() == '/';
}

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool isExecutableFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// `program` itself when it names a path, else the first executable of that name in $PATH
// (empty when none is), as execvp would find it.
std::string onSearchPath(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return isExecutableFile(program) ? program : std::string();
    const char* variable = std::getenv("PATH");
    const std::string folders = (variable != nullptr && *variable != 0) ? variable : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size())
    {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + program;
        if (isExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}
} // namespace

std::vector<std::string> dataFolders(const char* xdgDataHome, const char* home, const char* xdgDataDirs)
{
    std::vector<std::string> folders;
    if (xdgDataHome != nullptr && isAbsolute(xdgDataHome))
        folders.push_back(withoutTrailingSlash(xdgDataHome));
    else if (home != nullptr && isAbsolute(home))
        folders.push_back(withoutTrailingSlash(home) + "/.local/share");

    const std::string dirs = (xdgDataDirs != nullptr && *xdgDataDirs != 0) ? xdgDataDirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= dirs.size())
    {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string entry = dirs.substr(start, end - start);
        if (isAbsolute(entry))
            folders.push_back(withoutTrailingSlash(entry));
        start = end + 1;
    }
    return folders;
}

std::vector<std::string> dataFolders()
{
    return dataFolders(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), std::getenv("XDG_DATA_DIRS"));
}

std::string findDataFile(const std::vector<std::string>& folders, const std::string& sub, const std::string& name)
{
    for (const auto& folder : folders)
    {
        const std::string path = folder + "/" + sub + "/" + name;
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return path;
    }
    return {};
}

bool openWithDefaultApplication(const std::string& path, const std::string& opener)
{
    if (path.empty() || opener.empty())
        return false;
    // Found here: between fork and exec only async-signal-safe calls are allowed.
    std::string program = onSearchPath(opener);
    if (program.empty())
        return false;
    std::string argument = path;
    char* const argv[] = { program.data(), argument.data(), nullptr };

    // The opener is started by a child that leaves at once, so it is adopted and reaped
    // by init: no thread of ours waits for it (a thread left behind would outlive the
    // plug-in library when the host unloads it). A close-on-exec pipe tells whether the
    // opener started: it closes at the exec, or carries errno when the exec failed.
    int started[2];
    if (::pipe2(started, O_CLOEXEC) != 0)
        return false;
    const pid_t middle = ::fork();
    if (middle == 0)
    {
        ::close(started[0]);
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
        {
            ::setsid();
            // The viewer must not keep the host's sockets (the console port) or files open.
            const int devNull = ::open("/dev/null", O_RDONLY);
            if (devNull > 0)
                ::dup2(devNull, 0);
            ::close_range(3, unsigned(started[1]) - 1, 0);
            ::close_range(unsigned(started[1]) + 1, ~0u, 0);
            ::execve(program.c_str(), argv, environ);
            const int error = errno;
            (void)!::write(started[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(grandchild > 0 ? 0 : 1);
    }
    ::close(started[1]);
    // A host that ignores SIGCHLD has its children reaped for it: then only the pipe tells.
    int status = 0;
    pid_t waited = -1;
    while (middle > 0 && (waited = ::waitpid(middle, &status, 0)) < 0 && errno == EINTR)
    {
    }
    const bool middleFailed = waited == middle && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    int error = 0;
    ssize_t got = 0;
    while (middle > 0 && (got = ::read(started[0], &error, sizeof error)) < 0 && errno == EINTR)
    {
    }
    ::close(started[0]);
    return middle > 0 && !middleFailed && got == 0;
}
} // namespace zemFuncts
