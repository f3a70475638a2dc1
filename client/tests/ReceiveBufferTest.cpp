// The warning when the system gives a smaller receive buffer than asked.
#include "ReceiveBuffer.h"

#include <gtest/gtest.h>

#include <string>

using namespace nem;

namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    return text;
}

TEST(ReceiveBufferWarning, NamesBothSizesAndTheCapToRaiseWithinTheLineWidth) {
    // A system whose cap is the usual default, 208 KiB.
    const std::vector<std::string> lines = receiveBufferWarning({kReceiveBufferBytes, 212'992});
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), 76U) << line;
    const std::string text = joined(lines);
    EXPECT_NE(text.find("is 208 KiB, not the 4096 KiB asked"), std::string::npos) << text;
    EXPECT_NE(text.find("count as lost"), std::string::npos) << text;
#ifdef __linux__
    EXPECT_NE(text.find("sysctl -w net.core.rmem_max=4194304"), std::string::npos) << text;
#endif
}

TEST(ReceiveBufferWarning, NoneWhenTheSystemGaveWhatWasAsked) {
    EXPECT_TRUE(receiveBufferWarning({kReceiveBufferBytes, kReceiveBufferBytes}).empty());
    EXPECT_TRUE(receiveBufferWarning({kReceiveBufferBytes, 2 * kReceiveBufferBytes}).empty());
    EXPECT_TRUE(receiveBufferWarning({}).empty()) << "before a start";
}

} // namespace
