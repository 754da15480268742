#pragma once
// The built player run as a child process by the player tests: its preferences in a folder of
// the test's own and its standard output and error in that folder's out and err files.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string ReadTextFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The player's exit status, or -1 when it did not end normally.
inline int RunPlayerProcess(const std::string& folder, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv{const_cast<char*>(ENGINE_PLAYER_PATH)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        if (!freopen((folder + "/out").c_str(), "w", stdout) || !freopen((folder + "/err").c_str(), "w", stderr))
            _exit(126);
        execv(ENGINE_PLAYER_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
