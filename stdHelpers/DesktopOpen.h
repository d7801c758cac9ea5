// Documents the user opens from the plug-in: where a data file is found (the XDG
// data folders: the user's own, then the system-wide ones) and opening a file with
// the desktop's default application. Plain C++, no JUCE.
#pragma once

#include <string>
#include <vector>

namespace zemFuncts
{
// The data folders to search, most personal first: $XDG_DATA_HOME (else
// $HOME/.local/share), then each entry of $XDG_DATA_DIRS (else /usr/local/share and
// /usr/share). Relative entries are ignored, as the XDG rules ask. Null stands for unset.
std::vector<std::string> dataFolders(const char* xdgDataHome, const char* home, const char* xdgDataDirs);
// The same from this process's environment.
std::vector<std::string> dataFolders();

// The first folder/sub/name that is a regular file (symbolic links followed); empty when none is.
std::string findDataFile(const std::vector<std::string>& folders, const std::string& sub, const std::string& name);

// Opens `path` with the desktop's default application: starts `opener` with the path as
// its only argument (an argument vector, never a shell, so no character of the path is
// interpreted), in a session of its own and without this process's open files beyond
// stdin/stdout/stderr. Waits only until it has started: it is a grandchild that init
// adopts and reaps, so nothing of this process (no thread) outlives the call. `opener`
// without a slash is looked up in $PATH. False when the opener could not be started.
bool openWithDefaultApplication(const std::string& path, const std::string& opener = "xdg-open");
} // namespace zemFuncts
