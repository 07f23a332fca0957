// Which of the events offered to one page it gets: those it listens to, with the
// ones that came while it loaded held until it has settled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/page_events.h"

namespace {

using pictorn::host::PageEvents;

// Steps: "+name" listen, "-name" unlisten, "!name" an event, "settle", "reset".
// An event is written as delivered now, when the page has settled and listens;
// settling writes the held events it delivers.
std::vector<std::string> play(const std::vector<std::string>& steps) {
    PageEvents page;
    std::vector<std::string> delivered;
    for (const std::string& step : steps) {
        const std::string name = step.substr(1);
        if (step == "settle") {
            for (auto& script : page.settle()) delivered.push_back(script);
        } else if (step == "reset") {
            page.reset();
        } else if (step[0] == '+') {
            page.listen(name);
        } else if (step[0] == '-') {
            page.unlisten(name);
        } else if (!page.settled()) {
            page.hold(name, "held " + name);
        } else if (page.listens(name)) {
            delivered.push_back("now " + name);
        }
    }
    return delivered;
}

TEST(PageEvents, DeliversOnlyWhatThePageListensTo) {
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        std::vector<std::string> delivered;
    } cases[] = {
        {"a settled page gets what it listens to", {"+a", "settle", "!a", "!b"}, {"now a"}},
        {"a page listening to nothing gets nothing", {"settle", "!init-capture", "!init-capture"}, {}},
        {"events before settling are held, in order", {"!a", "+a", "!b", "+b", "!a", "settle"},
         {"held a", "held b", "held a"}},
        {"held events nobody listens to are dropped", {"!a", "!b", "+b", "settle", "+a", "!c"}, {"held b"}},
        {"after unlisten nothing more", {"+a", "settle", "!a", "-a", "!a", "+a", "!a"}, {"now a", "now a"}},
        {"a reload forgets the listeners and holds again",
         {"+a", "settle", "reset", "!a", "!b", "+b", "settle", "!a"}, {"held b"}},
        {"held events are given once", {"+a", "!a", "settle", "settle", "!a"}, {"held a", "now a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(play(c.steps), c.delivered) << c.what;
}

}  // namespace
