// Clicks on OUTPUT while the session is busy: what each click leaves queued
// and what the status then says.
#include "OutputClickQueue.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {
using Click = OutputClickQueue::Click;

struct Case {
    const char* what;
    std::optional<bool> sending;   // the running output exchange's state
    bool shown;                    // what the key shows
    std::vector<Click> clicks;     // each click's outcome, in order
    std::optional<bool> queued;    // left queued
    const char* status;
};

} // namespace

TEST(OutputClickQueue, EachClickAsksForTheOppositeOfTheLastStateAskedFor)
{
    const Case cases[] = {
        {"another exchange runs: on is refused", std::nullopt, false, {Click::Refused}, std::nullopt, ""},
        {"another exchange runs: off is queued", std::nullopt, true, {Click::Queued}, false, "Output off queued."},
        {"off, then back on, while another runs", std::nullopt, true, {Click::Queued, Click::Queued}, true,
         "Output on queued."},
        {"output going on: off is queued", true, false, {Click::Queued}, false, "Output off queued."},
        {"output going on: off then on clears", true, false, {Click::Queued, Click::Cleared}, std::nullopt, ""},
        {"output going off: on is queued", false, true, {Click::Queued}, true, "Output on queued."},
        {"output going off: three clicks end on", false, true, {Click::Queued, Click::Cleared, Click::Queued}, true,
         "Output on queued."},
    };
    for (const Case& c : cases) {
        OutputClickQueue q;
        std::optional<OutputClickQueue::Sending> sending;
        if (c.sending)
            sending.emplace(q, *c.sending);
        std::vector<Click> got;
        for (size_t i = 0; i < c.clicks.size(); ++i)
            got.push_back(q.click(c.shown));
        EXPECT_EQ(got, c.clicks) << c.what;
        EXPECT_EQ(q.queued(), c.queued) << c.what;
        EXPECT_EQ(q.statusText(), QString::fromLatin1(c.status)) << c.what;
        // The exchange ends: its state is no longer asked for, and the
        // queued click is taken once.
        sending.reset();
        EXPECT_EQ(q.take(), c.queued) << c.what;
        EXPECT_EQ(q.take(), std::nullopt) << c.what;
        EXPECT_EQ(q.click(c.shown), c.shown ? Click::Queued : Click::Refused) << c.what;
    }
}
