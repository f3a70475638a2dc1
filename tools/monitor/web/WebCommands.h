#pragma once
// What the view does for a page's commands (PageCommand): a check run (WebCheckRun) or the page's
// motion-axes guide (WebGuides); anything else is answered with why it was refused and changes
// nothing.
//
// Threading: on the web I/O thread, but take(), which the view's frames call there too.

#include "CheckSession.h"
#include "GuideSession.h"
#include "PageCommandSink.h"
#include "ServerAddress.h"

#include <boost/asio/io_context.hpp>

namespace nem {

class WebCommands : public PageCommandSink {
public:
    WebCommands(boost::asio::io_context& io, const ServerAddress& server);

    void onCommand(const std::shared_ptr<StreamSession>& page, std::string_view text) override;
    // Each report the view takes (WebFeed's report tap), for the guides.
    void take(const PadReportData& report, std::int64_t arrivalUs) {
        guides.take(report, arrivalUs);
    }

    const WebCheckRun& checkRun() const { return checks; }
    const WebGuides& guideRuns() const { return guides; }

private:
    WebGuides guides;
    WebCheckRun checks; // last: its run ends before the rest goes
};

} // namespace nem
