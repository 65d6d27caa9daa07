#pragma once
// Texts handed from a worker thread to the window's thread, the same way in
// both windows: the worker posts under a lock and wakes the window, which
// takes what is there on its own thread. The texts live in the queue, not in
// the wake-up message, so a report still queued when the window goes is freed
// with the queue.
#include <mutex>
#include <string>
#include <vector>

class TReportQueue {
  public:
    void Post(std::string message);
    // Everything posted since the last take, oldest first.
    std::vector<std::string> Take();

  private:
    std::mutex lock_;
    std::vector<std::string> reports_;
};
