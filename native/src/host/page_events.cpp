/*
 * Queues event scripts in arrival order and, on settling, filters them by the names registered at
 * that moment, so a listener added after hold but before settle still gets its event.
 */
#include "host/page_events.h"

namespace pictorn::host {

void PageEvents::reset() {
    listened_.clear();
    settled_ = false;
}

void PageEvents::listen(const std::string& event) { listened_.insert(event); }

void PageEvents::unlisten(const std::string& event) { listened_.erase(event); }

void PageEvents::hold(std::string event, std::string script) {
    held_.emplace_back(std::move(event), std::move(script));
}

std::vector<std::string> PageEvents::settle() {
    settled_ = true;
    std::vector<std::string> due;
    for (auto& [event, script] : held_)
        if (listens(event)) due.push_back(std::move(script));
    held_.clear();
    return due;
}

}  // namespace pictorn::host
