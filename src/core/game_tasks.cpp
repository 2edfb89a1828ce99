#include "core/game_tasks.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

std::mutex g_taskLock;                              // guards g_posted
std::vector<std::function<void()>> g_posted;        // Lock: g_taskLock
std::vector<std::function<void()>> g_runningTasks;  // Thread: game loop; kept for its capacity

}  // namespace

void PostToGameLoop(std::function<void()> task) {
    if (!task) return;
    std::lock_guard<std::mutex> lock(g_taskLock);
    g_posted.push_back(std::move(task));
}

size_t RunGameLoopTasks() {
    {
        std::lock_guard<std::mutex> lock(g_taskLock);
        if (g_posted.empty()) return 0;
        g_runningTasks.swap(g_posted);
    }
    // Run outside the queue lock, so a task may post again (it runs on the next tick).
    const size_t count = g_runningTasks.size();
    for (std::function<void()>& task : g_runningTasks) task();
    g_runningTasks.clear();
    return count;
}

void DiscardGameLoopTasks() {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(g_taskLock);
        dropped.swap(g_posted);
    }
}
