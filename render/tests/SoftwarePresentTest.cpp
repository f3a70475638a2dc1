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

} // namespace
