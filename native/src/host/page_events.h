#pragma once
// The events one page listens to, as its page API reports them, and the events
// held for it while it loads: a page gets only the events it listens to.
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pictorn::host {

class PageEvents {
public:
    // A new document starts: it listens to nothing yet and has not settled.
    void reset();
    void listen(const std::string& event);
    void unlisten(const std::string& event);
    bool listens(const std::string& event) const { return listened_.count(event) > 0; }

    // Until the document has settled (loaded and registered the listeners it makes
    // while loading), its events are held rather than judged.
    bool settled() const { return settled_; }
    void hold(std::string event, std::string script);
    // The document has settled: the held scripts of the events it listens to, in
    // the order they came; the others are dropped.
    std::vector<std::string> settle();
    // The page is gone: nothing more is held for it.
    void drop_held() { held_.clear(); }

private:
    std::set<std::string> listened_;
    bool settled_ = false;
    std::vector<std::pair<std::string, std::string>> held_;
};

}  // namespace pictorn::host
