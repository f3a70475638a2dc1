// The report legend against the real report text: every label and name that reports of every
// kind print, in both views, has its entry, and every entry explains something a report prints.

#include "ReportLegend.h"
#include "PadReportText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace nem;

namespace {

// A controller of the model, every value moving, touching with both fingers.
PadReportData liveReport(DeviceModel model, std::uint32_t packet) {
    PadReportData r{};
    r.slot = 1;
    r.slotState = SlotState::Connected;
    r.deviceModel = model;
    r.connectionType = ConnectionType::Bluetooth;
    const std::uint8_t mac[6] = {0xAC, 0x12, 0x34, 0x56, 0x78, 0x9A};
    std::memcpy(r.macAddress, mac, sizeof mac);
    r.batteryStatus = BatteryStatus::Charging;
    r.packetNumber = packet;
    r.motionTimestamp = 1'000'000 + std::uint64_t{packet} * 4000;
    r.leftStickX = 30;
    r.leftStickY = 200;
    r.rightStickX = 255;
    r.rightStickY = 0;
    r.buttons1 = 0x0F;
    r.homeButton = 1;
    r.analogDpadUp = r.analogCross = r.analogL2 = 128;
    r.touches[0] = {1, 0x21, 400, 300};
    r.touches[1] = {1, 0x22, 1500, 700};
    r.accelX = 0.1f;
    r.accelY = -0.98f;
    r.accelZ = 0.05f;
    r.gyroPitch = 12.5f;
    r.gyroYaw = -3.0f;
    r.gyroRoll = 0.25f;
    return r;
}

// The texts a few real reports give through the window's own code, in both views.
std::vector<std::string> reportTexts() {
    std::vector<std::string> texts;
    PadReportData odd{};
    odd.slotState = static_cast<SlotState>(1);     // reserved
    odd.deviceModel = static_cast<DeviceModel>(3); // generic
    odd.connectionType = ConnectionType::Usb;
    odd.batteryStatus = BatteryStatus::Full;
    PadReportData strange = odd;
    strange.slotState = static_cast<SlotState>(9);
    strange.deviceModel = static_cast<DeviceModel>(9);
    strange.connectionType = static_cast<ConnectionType>(9);
    strange.batteryStatus = static_cast<BatteryStatus>(9);
    PadReportData broken = liveReport(DeviceModel::DS4, 3);
    broken.accelX = std::numeric_limits<float>::quiet_NaN();
    broken.gyroYaw = -std::numeric_limits<float>::infinity();

    const TrackedTouches tracked{{0x21, 0xFF}, {400, 0}, {300, 0}, {-3, 0}, {5, 0}};
    const std::vector<PadReportData> kinds = {PadReportData{},
                                              liveReport(DeviceModel::DS4, 1),
                                              liveReport(DeviceModel::DS3, 1),
                                              odd,
                                              strange,
                                              broken};
    for (const PadReportData& first : kinds) {
        for (const bool statistics : {false, true}) {
            MotionState motion;
            PadReportData report = first;
            for (std::uint32_t i = 0; i < 4; ++i) {
                report.packetNumber = first.packetNumber + i;
                report.motionTimestamp = first.motionTimestamp + std::uint64_t{i} * 4000;
                motion.update(report);
            }
            texts.push_back(padReportText(1, report, motion, statistics, tracked));
        }
    }
    return texts;
}

bool hasLetter(const std::string& word) {
    for (const char c : word)
        if (std::isalpha(static_cast<unsigned char>(c)) != 0)
            return true;
    return false;
}

// A hexadecimal number or a MAC address: values, not labels.
bool isHexValue(const std::string& word) {
    if (word.starts_with("0x"))
        return true;
    if (word.size() != 17)
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (i % 3 == 2 ? c != ':' : std::isxdigit(static_cast<unsigned char>(c)) == 0)
            return false;
    }
    return true;
}

struct LabelledWord {
    std::string line;
    std::string field; // the field it stands in, as reportLegendEntry takes it
    std::string word;
};

// Every word of the texts that is not a number, with the field it stands in.
std::vector<LabelledWord> labelledWords(const std::vector<std::string>& texts) {
    std::vector<LabelledWord> words;
    for (const std::string& text : texts) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream in(line);
            std::string field;
            for (std::string word; in >> word;) {
                if (!hasLetter(word) || isHexValue(word))
                    continue;
                words.push_back({line, field, word});
                if (word.ends_with(':'))
                    field = legendLabel(word);
            }
        }
    }
    return words;
}

TEST(ReportLegend, ExplainsEveryLabelAndNameTheReportsPrint) {
    const std::vector<LabelledWord> words = labelledWords(reportTexts());
    ASSERT_GT(words.size(), 100u);
    for (const LabelledWord& w : words)
        EXPECT_NE(reportLegendEntry(w.field, w.word), nullptr)
            << "no legend entry for \"" << w.word << "\" in field \"" << w.field
            << "\" of the line\n  " << w.line << "\nadd one to the legend's table";
}

TEST(ReportLegend, EveryEntryExplainsSomethingAReportPrints) {
    std::set<const ReportLegendEntry*> used;
    for (const LabelledWord& w : labelledWords(reportTexts()))
        used.insert(reportLegendEntry(w.field, w.word));
    for (const ReportLegendEntry& entry : reportLegend()) {
        if (entry.label.empty())
            continue; // the matrix rows: numbers only
        EXPECT_TRUE(used.count(&entry) == 1)
            << "the legend explains \"" << entry.label << "\" (" << entry.line
            << "), which no report printed: remove the entry or correct its label or field";
    }
}

TEST(ReportLegend, LabelsReadWithoutColonAndWithTheirCountAsN) {
    EXPECT_EQ(legendLabel("Acc(12):"), "Acc(n)");
    EXPECT_EQ(legendLabel("Gyr(0):"), "Gyr(n)");
    EXPECT_EQ(legendLabel("(val:"), "val");
    EXPECT_EQ(legendLabel("UPD:"), "UPD");
    EXPECT_EQ(legendLabel("B"), "B");
    // The same letter means what its field makes it.
    EXPECT_NE(reportLegendEntry("LS", "X"), reportLegendEntry("Accel", "X"));
    EXPECT_NE(reportLegendEntry("", "X:"), reportLegendEntry("LS", "X"));
    EXPECT_EQ(reportLegendEntry("LS", "B")->unit, "0 or 1");
    EXPECT_EQ(reportLegendEntry("", "UPD:")->unit, "Hz");
}

} // namespace
