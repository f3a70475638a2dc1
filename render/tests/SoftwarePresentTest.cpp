// Previews on the software device, shown in a real window on the offscreen platform: what reaches
// the screen follows the frames, whether a frame was drawn anew or repeated the one before.
#include "GlobalD3DDevice.h"
#include "PaintCounter.h"
#include "PreviewTransforms.h"
#include "TriangleRenderWidget.h"

#include <QImage>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace nem;

namespace {

class SoftwarePresent : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(300, 200);
        device = new GlobalD3DDevice(window.get());
        preview = new TriangleRenderWidget(device, window.get());
        preview->setGeometry(20, 20, 250, 150);
        preview->installEventFilter(&counter);
        window->show();
    }

    void TearDown() override {
        window.reset();
        GlobalD3DDevice::releaseDirect3D();
    }

    // What the screen shows of the preview once a few more frames have been presented.
    QImage shownAfterFrames() {
        const long start = counter.paints;
        EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints >= start + 3; }, 5000));
        return preview->screen()
            ->grabWindow(preview->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    std::unique_ptr<QWidget> window;
    GlobalD3DDevice* device = nullptr;
    TriangleRenderWidget* preview = nullptr;
    PaintCounter counter;
};

TEST_F(SoftwarePresent, ScreenFollowsChangedAndRepeatedFrames) {
    const QImage neutral = shownAfterFrames();
    ASSERT_EQ(neutral.size(), QSize(250, 150));
    EXPECT_EQ(neutral.pixel(125 - 10, 75), 0xFFFF0000u) << "the red axis of the neutral pose";
    EXPECT_EQ(shownAfterFrames(), neutral) << "repeated frames show the same";

    const D3DMATRIX turned = preview::rotationPitchYawRoll(0.4f, 0.6f, -0.2f);
    preview->setRotMatrix(&turned);
    const QImage turnedImage = shownAfterFrames();
    EXPECT_NE(turnedImage, neutral);
    EXPECT_EQ(shownAfterFrames(), turnedImage);

    const D3DMATRIX identity = preview::identity();
    preview->setRotMatrix(&identity);
    EXPECT_EQ(shownAfterFrames(), neutral) << "back to the neutral pose";
}

// The window's backing store holds several frames and each new one goes into the next: poses
// shown one after another, more of them than it holds, and then the same poses again (each now
// painted over what another pose left there) reach the screen exactly as the first time.
TEST_F(SoftwarePresent, PosesShownAgainAfterTheStoredFramesTurnedOver) {
    std::vector<D3DMATRIX> poses{preview::identity()};
    for (const float step : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
        poses.push_back(
            preview::rotationPitchYawRoll(0.3f * step, 0.2f * step - 0.5f, 0.1f * step));
    std::vector<QImage> firstShown;
    for (const D3DMATRIX& pose : poses) {
        preview->setRotMatrix(&pose);
        firstShown.push_back(shownAfterFrames());
    }
    for (std::size_t round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < poses.size(); ++i) {
            preview->setRotMatrix(&poses[i]);
            EXPECT_EQ(shownAfterFrames(), firstShown[i]) << "pose " << i << ", round " << round;
        }
    }
    for (std::size_t i = 1; i < poses.size(); ++i)
        EXPECT_NE(firstShown[i], firstShown[i - 1]) << "poses " << i - 1 << " and " << i;
}

} // namespace
