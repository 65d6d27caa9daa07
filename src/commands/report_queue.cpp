/*
 * One mutex guards the vector: a post appends, and a take swaps the whole vector out, leaving it
 * empty.
 */
#include "commands/report_queue.h"

#include <utility>

void TReportQueue::Post(std::string message) {
    const std::lock_guard guard(lock_);
    reports_.push_back(std::move(message));
}

std::vector<std::string> TReportQueue::Take() {
    std::vector<std::string> taken;
    const std::lock_guard guard(lock_);
    taken.swap(reports_);
    return taken;
}
