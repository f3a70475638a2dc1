// The link findings as a table of cases: one slot's figures in, the findings out, with their
// words, expected and actual; then the table itself and the silence label.

#include "LinkFindings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace nem;

namespace {

struct Found {
    LinkFindingKind kind;
    const char* words;
    const char* expected;
    const char* actual;
};

struct FindingCase {
    const char* name;
    SlotLinkSnapshot link;
    std::optional<PadPortInfo> port;
    std::vector<Found> found; // in slotLinkFindings' order
};

[[maybe_unused]] void PrintTo(const FindingCase& row, std::ostream* out) {
    *out << row.name;
}

PadPortInfo connected(DeviceModel model, ConnectionType connection) {
    PadPortInfo port{};
    port.slotState = SlotState::Connected;
    port.deviceModel = model;
    port.connectionType = connection;
    return port;
}

const PadPortInfo kDs4Usb = connected(DeviceModel::DS4, ConnectionType::Usb);

// A DS4 over USB at 250 Hz, a full window behind it, arriving as its timestamps say.
SlotLinkSnapshot steady() {
    SlotLinkSnapshot link;
    link.received = 1000;
    link.arrivalRate = 250.0;
    link.timestampRate = 250.0;
    link.rateWindowReports = 256;
    link.jitterMeanDeviation = 100.0;
    link.jitterHighPercentile = 300.0;
    link.jitterAgainstTimestamps = 80.0;
    return link;
}

template <typename Change> SlotLinkSnapshot steadyWith(Change change) {
    SlotLinkSnapshot link = steady();
    change(link);
    return link;
}

class LinkFindings : public testing::TestWithParam<FindingCase> {};

TEST_P(LinkFindings, FiguresInFindingsOut) {
    const FindingCase& c = GetParam();
    const std::vector<LinkFinding> got = slotLinkFindings(c.link, c.port);
    ASSERT_EQ(got.size(), c.found.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Found& want = c.found[i];
        EXPECT_EQ(linkFindingRow(got[i].kind).name, linkFindingRow(want.kind).name);
        EXPECT_EQ(got[i].words, want.words);
        EXPECT_EQ(got[i].expected, want.expected);
        EXPECT_EQ(got[i].actual, want.actual);
        // Standing alone: the words, then what they mean.
        EXPECT_NE(got[i].told.find(got[i].words), std::string::npos) << got[i].told;
        EXPECT_TRUE(got[i].told.ends_with(": " + std::string(linkFindingRow(want.kind).meaning)))
            << got[i].told;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkFindings,
    testing::Values(FindingCase{"SteadyFindsNothing", steady(), kDs4Usb, {}},
                    FindingCase{"NoReportsNoFindings", SlotLinkSnapshot{}, kDs4Usb, {}},
                    // The inter-arrival spread of a busy machine's stalls is no finding: arrival is
                    // judged against the timestamps, by the median.
                    FindingCase{"StallsNowAndThenAreNoJitter",
                                steadyWith([](auto& l) {
                                    l.jitterMeanDeviation = 900.0;
                                    l.jitterHighPercentile = 25'000.0;
                                }),
                                kDs4Usb,
                                {}},
                    FindingCase{"UnsteadyAgainstTheTimestamps",
                                steadyWith([](auto& l) { l.jitterAgainstTimestamps = 1500.0; }),
                                kDs4Usb,
                                {{LinkFindingKind::UnsteadyArrival,
                                  "unsteady against the timestamps (steady is within 1.0 ms)",
                                  "within 1.0 ms", "1.50 ms"}}},
                    // At 100 Hz a quarter period is above the 1 ms floor.
                    FindingCase{"QuarterPeriodAt100HzIsSteady",
                                steadyWith([](auto& l) {
                                    l.arrivalRate = l.timestampRate = 100.0;
                                    l.jitterAgainstTimestamps = 2400.0;
                                }),
                                kDs4Usb,
                                {}},
                    FindingCase{"PastAQuarterPeriodAt100Hz",
                                steadyWith([](auto& l) {
                                    l.arrivalRate = l.timestampRate = 100.0;
                                    l.jitterAgainstTimestamps = 2600.0;
                                }),
                                kDs4Usb,
                                {{LinkFindingKind::UnsteadyArrival,
                                  "unsteady against the timestamps (steady is within 2.5 ms)",
                                  "within 2.5 ms", "2.60 ms"}}},
                    FindingCase{"ArrivalRateAboveADs3s",
                                steadyWith([](auto& l) { l.arrivalRate = 800.0; }),
                                connected(DeviceModel::DS3, ConnectionType::Usb),
                                {{LinkFindingKind::ArrivalRate,
                                  "outside the 20-500 Hz such a controller reports at", "20-500 Hz",
                                  "800.0 Hz"}}},
                    FindingCase{"TimestampRateBelowUsbs",
                                steadyWith([](auto& l) { l.timestampRate = 12.5; }),
                                kDs4Usb,
                                {{LinkFindingKind::TimestampRate,
                                  "outside the 20-1100 Hz such a controller reports at",
                                  "20-1100 Hz", "12.5 Hz"}}},
                    // Steps of 4 where 4000 were due: the timestamps are at fault, not the arrival.
                    FindingCase{"TimestampsInMillisecondsAreOneFindingNotTwo",
                                steadyWith([](auto& l) {
                                    l.timestampRate = 250'000.0;
                                    l.jitterAgainstTimestamps = 3996.0;
                                }),
                                kDs4Usb,
                                {{LinkFindingKind::TimestampRate,
                                  "outside the 20-1100 Hz such a controller reports at",
                                  "20-1100 Hz", "250000.0 Hz"}}},
                    FindingCase{"TenHertzIsPlausibleOverBluetooth",
                                steadyWith([](auto& l) { l.arrivalRate = l.timestampRate = 10.0; }),
                                connected(DeviceModel::DS4, ConnectionType::Bluetooth),
                                {}},
                    FindingCase{"RatesNotJudgedOnTheFirstFewIntervals",
                                steadyWith([](auto& l) {
                                    l.arrivalRate = 800.0;
                                    l.jitterAgainstTimestamps = 5000.0;
                                    l.rateWindowReports = kJudgedIntervals - 1;
                                }),
                                connected(DeviceModel::DS3, ConnectionType::Usb),
                                {}},
                    FindingCase{"RatesNotJudgedWithoutAConnectedController",
                                steadyWith([](auto& l) { l.arrivalRate = 5000.0; }),
                                std::nullopt,
                                {}},
                    FindingCase{"SilentSlotSaysForHowLongAndNothingOfRates",
                                steadyWith([](auto& l) {
                                    l.silent = true;
                                    l.sinceLastReport = 4'000'000;
                                    l.arrivalRate = l.timestampRate = 0.0;
                                }),
                                kDs4Usb,
                                {{LinkFindingKind::Silence, "no report for 4.0 s",
                                  "a report within 0.5 s", "4.0 s"}}},
                    FindingCase{"LossAboveWhatANetworkLoses",
                                steadyWith([](auto& l) {
                                    l.received = 995;
                                    l.lost = 5;
                                }),
                                kDs4Usb,
                                {{LinkFindingKind::Loss, "5 lost (0.5%, expected at most 0.2%)",
                                  "at most 0.2%", "0.5%"}}},
                    FindingCase{"LossANetworkMayCause",
                                steadyWith([](auto& l) {
                                    l.received = 999;
                                    l.lost = 1;
                                }),
                                kDs4Usb,
                                {{LinkFindingKind::LossWithinTolerance,
                                  "1 lost (0.1%, expected at most 0.2%)", "at most 0.2%", "0.1%"}}},
                    FindingCase{
                        "EverySequenceCountInItsOrder",
                        steadyWith([](auto& l) {
                            l.restarts = 2;
                            l.reordered = 3;
                            l.duplicated = 1;
                        }),
                        kDs4Usb,
                        {{LinkFindingKind::Duplicates, "1 duplicated (expected none)", "none", "1"},
                         {LinkFindingKind::Reordering, "3 reordered (expected none)", "none", "3"},
                         {LinkFindingKind::Restarts, "2 counter restarts", "none", "2"}}},
                    FindingCase{"TimestampFaultsOfBothKindsInOneFinding",
                                steadyWith([](auto& l) {
                                    l.timestampNotIncreasing = 4;
                                    l.timestampClockDisagreement = 6;
                                }),
                                kDs4Usb,
                                {{LinkFindingKind::TimestampFaults,
                                  "4 reports stamped no later than the one before; 6 times the "
                                  "timestamps ran more than 250 ms away from the arrival clock",
                                  "none", "10"}}}),
    [](const auto& row) { return std::string(row.param.name); });

// Each kind's row sits at its own index and has a name of its own: views and scripts find a
// finding by either.
TEST(LinkFindingTable, EveryKindOnceUnderADistinctName) {
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < linkFindingTable().size(); ++i) {
        const LinkFindingRow& row = linkFindingTable()[i];
        EXPECT_EQ(static_cast<std::size_t>(row.kind), i);
        EXPECT_TRUE(row.name.starts_with("link.")) << row.name;
        EXPECT_FALSE(row.meaning.empty()) << row.name;
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
    }
}

// Short enough for the live table's link column at every length of silence.
TEST(LinkFindingSilence, LabelSaysForHowLong) {
    const std::vector<std::pair<std::int64_t, const char*>> rows = {
        {500'000, "silent for 1 s"},     {4'400'000, "silent for 4 s"},
        {99'400'000, "silent for 99 s"}, {100'000'000, "silent 1 min"},
        {300'000'000, "silent 5 min"},   {7'200'000'000, "silent 2 h"},
    };
    for (const auto& [since, label] : rows) {
        EXPECT_EQ(silenceLabel(since), label);
        EXPECT_LE(silenceLabel(since).size(), 15U);
    }
}

// What else was seen of the slot: whether it is asked for, and how old its port information is.
struct EvidenceCase {
    const char* name;
    SlotLinkSnapshot link;
    SlotRequestEvidence evidence;
    std::vector<LinkFindingKind> found; // in slotLinkFindings' order
};

[[maybe_unused]] void PrintTo(const EvidenceCase& row, std::ostream* out) {
    *out << row.name;
}

SlotLinkSnapshot silentFor(std::int64_t since) {
    return steadyWith([since](auto& l) {
        l.silent = true;
        l.sinceLastReport = since;
        l.arrivalRate = l.timestampRate = 0.0;
    });
}

SlotLinkSnapshot interrupted(std::uint64_t times, std::uint64_t lost) {
    return steadyWith([=](auto& l) {
        l.interruptions = times;
        l.lost = l.lostInInterruptions = lost;
    });
}

class LinkFindingsWithEvidence : public testing::TestWithParam<EvidenceCase> {};

TEST_P(LinkFindingsWithEvidence, FiguresAndEvidenceInFindingsOut) {
    const EvidenceCase& c = GetParam();
    std::vector<LinkFindingKind> got;
    for (const LinkFinding& finding : slotLinkFindings(c.link, kDs4Usb, c.evidence))
        got.push_back(finding.kind);
    EXPECT_EQ(got, c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkFindingsWithEvidence,
    testing::Values(EvidenceCase{"SilentWithoutPortEvidenceIsSilence",
                                 silentFor(4'000'000),
                                 {true, {}},
                                 {LinkFindingKind::Silence}},
                    EvidenceCase{"SilentWhileTheServerAnswersIsAStreamTaken",
                                 silentFor(4'000'000),
                                 {true, 300'000},
                                 {LinkFindingKind::StreamTaken}},
                    EvidenceCase{"SilentWithPortInformationOlderThanTheSilenceIsSilence",
                                 silentFor(4'000'000),
                                 {true, 4'200'000},
                                 {LinkFindingKind::Silence}},
                    EvidenceCase{"SilentAndNotRequestedIsNoFinding",
                                 silentFor(4'000'000),
                                 {false, 300'000},
                                 {}},
                    EvidenceCase{"InterruptionsWhileTheServerAnswersAreAStreamTakenNotLoss",
                                 interrupted(3, 400),
                                 {true, 300'000},
                                 {LinkFindingKind::StreamTaken}},
                    EvidenceCase{"RatesOfATakenStreamAreNotJudged",
                                 steadyWith([](auto& l) {
                                     l.interruptions = 3;
                                     l.lost = l.lostInInterruptions = 400;
                                     l.arrivalRate = l.timestampRate = 12.0;
                                     l.jitterAgainstTimestamps = 9000.0;
                                 }),
                                 {true, 300'000},
                                 {LinkFindingKind::StreamTaken}},
                    EvidenceCase{"OneInterruptionIsLossStill",
                                 interrupted(1, 400),
                                 {true, 300'000},
                                 {LinkFindingKind::Loss}},
                    EvidenceCase{"InterruptionsWithoutPortEvidenceAreLoss",
                                 interrupted(3, 400),
                                 {true, {}},
                                 {LinkFindingKind::Loss}},
                    EvidenceCase{"LossBesideATakenStreamStaysLoss",
                                 steadyWith([](auto& l) {
                                     l.interruptions = 3;
                                     l.lostInInterruptions = 400;
                                     l.lost = 410;
                                 }),
                                 {true, 300'000},
                                 {LinkFindingKind::StreamTaken, LinkFindingKind::Loss}}),
    [](const auto& row) { return std::string(row.param.name); });

// Port information is live while renewed, and last seen once the server has said nothing of the
// slot for a while, or nothing since the slot fell silent.
TEST(LinkFindingPortInformation, LastSeenOnceNotRenewed) {
    struct Row {
        std::int64_t sincePortInfo; // microseconds
        SlotLinkSnapshot link;
        bool lastSeen;
        const char* label;
    };
    const std::vector<Row> rows = {
        {900'000, steady(), false, "last seen 1 s ago"},
        {kPortInfoLastSeenAfter, steady(), true, "last seen 3 s ago"},
        {900'000, silentFor(600'000), true, "last seen 1 s ago"},
        {300'000, silentFor(600'000), false, "last seen 1 s ago"},
        {300'000'000, silentFor(300'000'000), true, "last seen 5 min ago"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(isPortInfoLastSeen(row.sincePortInfo, row.link), row.lastSeen)
            << row.sincePortInfo;
        EXPECT_EQ(lastSeenLabel(row.sincePortInfo), row.label);
    }
}

} // namespace
