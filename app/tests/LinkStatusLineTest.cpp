// The main window's status line from the figures alone: a table of moments of a run, each with
// what the client's statistics and the port information say, and the line they read as.

#include "LinkStatusLine.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

using namespace nem;

namespace {

constexpr std::int64_t second = 1'000'000; // microseconds

// A slot that reported `rate` reports a second until `since` ago, silent when that is long.
void reported(LinkStatusInput& in, std::size_t slot, double rate, std::int64_t since) {
    SlotLinkSnapshot& figures = in.link.perSlot[slot];
    figures.received = 1000;
    figures.sinceLastReport = since;
    figures.silent = since >= kSilenceAfter;
    figures.arrivalRate = figures.silent ? 0.0 : rate;
}

// Started against the default address ten seconds ago, asking for port information.
LinkStatusInput running() {
    LinkStatusInput in;
    in.started = true;
    in.server = "127.0.0.1:26760";
    in.sinceStart = 10 * second;
    in.infoRequested = true;
    return in;
}

struct StatusCase {
    const char* name;
    std::function<void(LinkStatusInput&)> moment;
    const char* line;
};

// Rows print as their names.
void PrintTo(const StatusCase& row, std::ostream* out) {
    *out << row.name;
}

class LinkStatusLineTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(LinkStatusLineTest, ReadsAsTheMomentIs) {
    LinkStatusInput in = running();
    GetParam().moment(in);
    EXPECT_EQ(linkStatusLine(in), GetParam().line);
}

const StatusCase kCases[] = {
    {"StoppedWhateverCameBefore",
     [](auto& in) {
         in.started = false;
         reported(in, 0, 250.0, 0);
     },
     "Stopped"},
    {"WaitingRightAfterStart", [](auto& in) { in.sinceStart = second; },
     "Waiting for 127.0.0.1:26760..."},
    {"WaitingUpToTheNoAnswerTime", [](auto& in) { in.sinceStart = kNoAnswerAfter - 1; },
     "Waiting for 127.0.0.1:26760..."},
    {"NoAnswerSinceStart", [](auto& in) { in.sinceStart = 6 * second + 400'000; },
     "No answer from 127.0.0.1:26760 for 6 s: is the server running, and are the address and "
     "port right?"},
    {"ThreeSlotsReporting",
     [](auto& in) {
         in.dataRequested = true;
         in.sincePortInfo = 400'000;
         reported(in, 0, 250.0, 2'000);
         reported(in, 1, 300.0, 1'000);
         reported(in, 2, 600.0, 3'000);
     },
     "3 slots reporting, 1150 reports/s"},
    {"OneSlotReportingWithoutPortInformation",
     [](auto& in) {
         in.infoRequested = false;
         in.dataRequested = true;
         reported(in, 3, 249.6, 2'000);
     },
     "1 slot reporting, 250 reports/s"},
    {"SlotFellSilentWhileOthersReport",
     [](auto& in) {
         in.dataRequested = true;
         in.sincePortInfo = 400'000;
         reported(in, 0, 250.0, 2'000);
         reported(in, 1, 600.0, 1'000);
         reported(in, 2, 600.0, 4 * second);
     },
     "2 slots reporting, 850 reports/s; Slot 2 silent for 4 s"},
    {"SlotNoLongerAskedForIsNotCalledSilent",
     [](auto& in) {
         in.dataRequested = true;
         in.sincePortInfo = 400'000;
         reported(in, 0, 250.0, 2'000);
         reported(in, 2, 600.0, 4 * second);
         in.slotAsked[2] = false;
     },
     "1 slot reporting, 250 reports/s"},
    {"EverySlotSilentWhilePortInformationComes",
     [](auto& in) {
         in.dataRequested = true;
         in.sincePortInfo = 800'000;
         reported(in, 0, 250.0, 2 * second);
         reported(in, 1, 250.0, 2 * second);
     },
     "Slot 0 silent for 2 s; Slot 1 silent for 2 s"},
    {"ServerGoneAfterReporting",
     [](auto& in) {
         in.dataRequested = true;
         in.sincePortInfo = 6 * second + 700'000;
         reported(in, 0, 250.0, 6 * second + 200'000);
     },
     "No answer from 127.0.0.1:26760 for 6 s: is the server running, and are the address and "
     "port right?"},
    {"PortInformationOnlyWithNoDataAsked",
     [](auto& in) {
         in.sincePortInfo = 300'000;
         in.connectedSlots = 3;
     },
     "127.0.0.1:26760 answers: 3 slots connected; tick them under \"Request data\" for their "
     "reports"},
    {"PortInformationOnlyWithDataAsked",
     [](auto& in) {
         in.dataRequested = true;
         in.sincePortInfo = 300'000;
         in.connectedSlots = 1;
     },
     "127.0.0.1:26760 answers: 1 slot connected, no reports yet for the slots asked for"},
    {"NothingAsked",
     [](auto& in) {
         in.infoRequested = false;
         in.sinceStart = 20 * second;
     },
     "Nothing asked of 127.0.0.1:26760: tick a box under \"Refresh infos\" or \"Request data\""},
    {"OnlyDatagramsSetAside",
     [](auto& in) {
         in.sinceStart = 4 * second;
         in.link.discarded[static_cast<std::size_t>(DiscardReason::BadCrc)] = 9;
         in.link.discarded[static_cast<std::size_t>(DiscardReason::BadSize)] = 3;
     },
     "Nothing usable from 127.0.0.1:26760 for 4 s: 12 datagrams set aside, most bad CRC: see "
     "Link health (Ctrl+L)"},
    {"ReportsOfSlotsNotAskedForAreNotSetAside",
     [](auto& in) {
         in.sinceStart = 4 * second;
         in.link.discarded[static_cast<std::size_t>(DiscardReason::SlotNotRequested)] = 40;
     },
     "No answer from 127.0.0.1:26760 for 4 s: is the server running, and are the address and "
     "port right?"},
};

INSTANTIATE_TEST_SUITE_P(Moments, LinkStatusLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
