#include "DesktopOpen.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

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

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (posix_spawnattr_init(&attributes) != 0)
    {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // The viewer must not keep the host's sockets (the console port) or files open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    std::string program = opener;
    std::string argument = path;
    char* const argv[] = { program.data(), argument.data(), nullptr };
    pid_t child = 0;
    const int result = posix_spawnp(&child, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        return false;

    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
    return true;
}
} // namespace zemFuncts
