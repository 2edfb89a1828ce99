#pragma once
// Counts a process's threads by name (/proc/<pid>/task/*/comm).

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <string>

inline int CountThreads(pid_t pid, const std::string& name) {
    int count = 0;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream comm(dir + "/" + e->d_name + "/comm");
            std::string line;
            std::getline(comm, line);
            count += line == name;
        }
        closedir(d);
    }
    return count;
}

// A thread names itself when it starts: waits up to a second for the count to become want.
inline int WaitForThreadCount(pid_t pid, const std::string& name, int want) {
    int count = CountThreads(pid, name);
    for (int i = 0; i < 50 && count != want; ++i) {
        usleep(20000);
        count = CountThreads(pid, name);
    }
    return count;
}
