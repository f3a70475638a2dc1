// Which frame a report is measured to: the first one whose drawing began after it was handed to
// the preview, presented; never one drawn before it came.

#include "PresentLatency.h"

#include <gtest/gtest.h>

using namespace nem;

// A frame drawn before a report came, presented after it (the display was busy), does not show it.
TEST(PresentLatency, AReportIsMeasuredToTheFirstFrameDrawnAfterIt) {
    PresentLatency latency;
    latency.handedOver(1, 1000);
    latency.frameBegun(1);       // shows the report at 1000
    latency.handedOver(1, 5000); // too late for the frame being drawn
    latency.framePresented(1, 17'000);
    EXPECT_EQ(latency.summary(1).count, 1U);
    EXPECT_EQ(latency.summary(1).median, 16'000);

    latency.framePresented(1, 20'000); // the same frame again: nothing new in it
    EXPECT_EQ(latency.summary(1).count, 1U);
    latency.frameBegun(1);
    latency.framePresented(1, 33'000);
    EXPECT_EQ(latency.summary(1).count, 2U);
    EXPECT_NEAR(static_cast<double>(latency.summary(1).highPercentile), 28'000.0, 28'000.0 / 32);
    EXPECT_EQ(latency.summary(0).count, 0U); // other slots untouched

    latency.handedOver(7, 0); // beyond the four slots: ignored
    latency.reset();
    EXPECT_EQ(latency.summary(1).count, 0U);
    latency.frameBegun(1);
    latency.framePresented(1, 40'000);
    EXPECT_EQ(latency.summary(1).count, 0U);
}

// A preview that presents nothing for a long while keeps only the latest reports waiting.
TEST(PresentLatency, TooManyWaitingLetsTheOldestGoCounted) {
    PresentLatency latency;
    const auto extra = std::size_t{10};
    for (std::size_t i = 0; i < PresentLatency::kWaitingCapacity + extra; ++i)
        latency.handedOver(2, static_cast<std::int64_t>(i));
    latency.frameBegun(2);
    latency.framePresented(2, 100'000);
    EXPECT_EQ(latency.unmeasured(2), extra);
    EXPECT_EQ(latency.summary(2).count, PresentLatency::kWaitingCapacity);
}
