#pragma once
// The motion-axes guide driven from a page: each page may run one guide on one slot, fed the
// slot's reports as the view takes them, and is sent its step, progress, status and, at the end,
// the verdict, in the words the window's Motion axes window and nem-monitor --guide use.
//
// Threading: all on the web I/O thread.

#include "AxisGuide.h"
#include "Messages.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nem {

class StreamSession;

// The queue place a guide's news takes on its page (StreamSession::offer's slot, beyond the
// protocol's and the check's): the newest replaces one still waiting.
inline constexpr int kGuideQueue = 5;

class WebGuides {
public:
    // A guide's news goes to its page at most this often: a person reads it, no need for more.
    static constexpr int kUpdateRate = 10; // Hz

    explicit WebGuides(boost::asio::io_context& io);

    // Starts `page`'s guide on `slot` afresh, replacing one it ran.
    void start(const std::shared_ptr<StreamSession>& page, std::uint8_t slot);
    // Goes back one step of `page`'s guide, as the window's "Repeat step" does.
    void repeatStep(const std::shared_ptr<StreamSession>& page);
    void stop(const std::shared_ptr<StreamSession>& page);
    // One report as the view took it; arrivalUs on the link statistics' clock.
    void take(const PadReportData& report, std::int64_t arrivalUs);
    std::size_t running() const { return guides.size(); }

private:
    struct Guide {
        std::weak_ptr<StreamSession> page;
        const StreamSession* key;
        std::uint8_t slot;
        AxisGuide guide;
        std::uint64_t reports = 0;
        std::optional<std::int64_t> lastArrivalUs;
        std::string sent; // the last message sent, so an unchanged one is not sent again
    };

    Guide* find(const StreamSession* page);
    void schedule();
    void update();

    boost::asio::steady_timer timer;
    bool ticking = false;
    std::vector<std::unique_ptr<Guide>> guides; // one per open page at most
};

// The guide's message: {"type":"guide", slot, title, instruction, status, progress, done,
// canRepeat, reports, verdict (verdictJson, once done), findingsText}.
std::string guideMessage(std::uint8_t slot, const AxisGuide& guide, std::uint64_t reports,
                         std::optional<double> secondsSinceReport);

} // namespace nem
