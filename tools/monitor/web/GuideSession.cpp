#include "GuideSession.h"

#include "AxisGuideRun.h"
#include "GuideView.h"
#include "LinkStatistics.h"
#include "PageSession.h"
#include "ReportAxisSample.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace nem {

namespace {

constexpr auto kUpdateInterval = std::chrono::milliseconds(1000 / WebGuides::kUpdateRate);

// Before the slot's first report: the opening line nem-monitor --guide prints.
std::string waitingText(std::uint8_t slot) {
    std::string line = guideOpening("slot " + std::to_string(slot));
    line.pop_back(); // its line break
    return line;
}

} // namespace

std::string guideMessage(std::uint8_t slot, const AxisGuide& guide, std::uint64_t reports,
                         std::optional<double> secondsSinceReport) {
    const GuideSnapshot s = snapshotOf(guide, reports, secondsSinceReport);
    const bool stopped = !guide.evidence().stopReason.empty();
    nlohmann::ordered_json message = {
        {"type", "guide"},
        {"slot", slot},
        {"title", guideStepTitle(s)},
        {"instruction", s.instruction},
        {"status", reports == 0 ? waitingText(slot) : guideStatusText(s)},
        {"progress", s.progress},
        {"done", s.done},
        {"canRepeat", !stopped && s.step > 0},
        {"reports", reports},
        {"verdict", nullptr},
        {"findingsText", ""}};
    if (s.done) {
        const AxisVerdict verdict = guide.verdict();
        message["verdict"] = verdictJson(verdict);
        // The findings and what was measured, as the window's findings box lists them.
        std::string text;
        for (const std::string& finding : verdict.findings)
            text += finding + '\n';
        if (!verdict.evidence.empty()) {
            text += "\nMeasured:\n";
            for (const std::string& line : verdict.evidence)
                text += line + '\n';
        }
        message["findingsText"] = text;
    }
    return message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

WebGuides::WebGuides(boost::asio::io_context& io) : timer(io) {}

WebGuides::Guide* WebGuides::find(const StreamSession* page) {
    for (const std::unique_ptr<Guide>& guide : guides)
        if (guide->key == page)
            return guide.get();
    return nullptr;
}

void WebGuides::start(const std::shared_ptr<StreamSession>& page, std::uint8_t slot) {
    stop(page);
    auto guide = std::make_unique<Guide>();
    guide->page = page;
    guide->key = page.get();
    guide->slot = slot;
    guides.push_back(std::move(guide));
    update();
    if (!ticking) {
        ticking = true;
        schedule();
    }
}

void WebGuides::repeatStep(const std::shared_ptr<StreamSession>& page) {
    if (Guide* guide = find(page.get())) {
        guide->guide.repeatStep();
        update();
    }
}

void WebGuides::stop(const std::shared_ptr<StreamSession>& page) {
    std::erase_if(guides, [&](const std::unique_ptr<Guide>& g) { return g->key == page.get(); });
}

void WebGuides::take(const PadReportData& report, std::int64_t arrivalUs) {
    for (const std::unique_ptr<Guide>& guide : guides) {
        if (guide->slot != report.slot)
            continue;
        ++guide->reports;
        guide->lastArrivalUs = arrivalUs;
        if (!guide->guide.done())
            guide->guide.add(axisSampleOf(report, static_cast<double>(arrivalUs) * 1e-6));
    }
}

void WebGuides::schedule() {
    timer.expires_after(kUpdateInterval);
    timer.async_wait([this](boost::system::error_code error) {
        if (error)
            return;
        update();
        if (guides.empty()) {
            ticking = false;
            return;
        }
        schedule();
    });
}

void WebGuides::update() {
    // A closed page's guide goes with it.
    std::erase_if(guides, [](const std::unique_ptr<Guide>& g) { return g->page.expired(); });
    const std::int64_t now = linkClockNow();
    for (const std::unique_ptr<Guide>& guide : guides) {
        std::optional<double> silent;
        if (guide->lastArrivalUs)
            silent = static_cast<double>(now - *guide->lastArrivalUs) * 1e-6;
        std::string message = guideMessage(guide->slot, guide->guide, guide->reports, silent);
        if (message == guide->sent)
            continue;
        guide->sent = message;
        if (const std::shared_ptr<StreamSession> page = guide->page.lock())
            page->offer(std::make_shared<const std::string>(std::move(message)), kGuideQueue);
    }
}

} // namespace nem
