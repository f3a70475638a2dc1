// The page's projection of the preview against the window's own drawing: the matrices a slot's
// message carries, applied as preview.js applies them (p * M, divided by w, scaled to the
// canvas), put each axis line and each edge the page draws where the window's software device
// draws it for the same orientation.

#include "ControllerModel.h"
#include "PreviewFeed.h"
#include "PreviewPicture.h"
#include "PreviewTransforms.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace nem;

namespace {

constexpr int kSide = 200; // pixels: the page's canvas

struct Point {
    float x, y; // canvas pixels, y down
};

// preview.js's project().
Point pageProjection(const nlohmann::json& m, float x, float y, float z) {
    const auto at = [&](int i) { return m[static_cast<std::size_t>(i)].get<float>(); };
    const float cx = x * at(0) + y * at(4) + z * at(8) + at(12);
    const float cy = x * at(1) + y * at(5) + z * at(9) + at(13);
    const float cw = x * at(3) + y * at(7) + z * at(11) + at(15);
    return {(cx / cw + 1) * kSide / 2, (1 - cy / cw) * kSide / 2};
}

// The window drew a pixel passing `test` at `p` or beside it (lines land on either side).
template <typename Test> bool drawnNear(const QImage& picture, Point p, Test test) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = static_cast<int>(p.x) + dx, y = static_cast<int>(p.y) + dy;
            if (picture.valid(x, y) && test(picture.pixel(x, y)))
                return true;
        }
    return false;
}

// Tilted a little where a turn alone would lay two axis lines on one row, the later one over the
// earlier.
struct OrientationRow {
    const char* name;
    float pitch, yaw, roll; // radians
};

class PreviewProjection : public testing::TestWithParam<OrientationRow> {
protected:
    PreviewProjection()
        : rotation(
              preview::rotationPitchYawRoll(GetParam().pitch, GetParam().yaw, GetParam().roll)),
          frame(previewFrameJson(rotation)),
          picture(drawPreviewPicture(rotation, QSize(kSide, kSide))) {}

    D3DMATRIX rotation;
    nlohmann::json frame;
    QImage picture;
};

TEST_P(PreviewProjection, PutsTheAxisLinesWhereTheWindowDrawsThem) {
    ASSERT_FALSE(picture.isNull());
    const std::array<QRgb, 3> colours = {0xFF0000, 0x00FF00, 0x0000FF};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const AxisVertex& end = axesVertices[2 * axis + 1];
        for (const float t : {0.3f, 0.5f, 0.7f}) {
            const Point p = pageProjection(frame["axes"], end.x * t, end.y * t, end.z * t);
            EXPECT_TRUE(drawnNear(picture, p,
                                  [&](QRgb pixel) { return (pixel & 0xFFFFFF) == colours[axis]; }))
                << "axis " << axis << " at " << t << ": the page draws it at (" << p.x << ", "
                << p.y << "), the window has no pixel of its colour there";
        }
    }
}

// Both ways: the middle of each edge the page draws is lit in the window's picture, and each
// white pixel of the window's picture lies on an edge the page draws. A page that kept the
// triangles facing away (or drew every one) would fail the first, one that lost some the second.
TEST_P(PreviewProjection, DrawsTheEdgesTheWindowDraws) {
    ASSERT_FALSE(picture.isNull());
    std::vector<bool> pageLit(kSide * kSide, false);
    const auto mark = [&](Point a, Point b) {
        const float steps = std::max({std::abs(b.x - a.x), std::abs(b.y - a.y), 1.0f});
        for (float i = 0; i <= steps; ++i) {
            const int x = static_cast<int>(a.x + (b.x - a.x) * i / steps);
            const int y = static_cast<int>(a.y + (b.y - a.y) * i / steps);
            if (x >= 0 && y >= 0 && x < kSide && y < kSide)
                pageLit[static_cast<std::size_t>(y * kSide + x)] = true;
        }
    };
    std::size_t shown = 0; // edges whose middle is on the canvas
    std::size_t missed = 0;
    const auto drawLikeThePage = [&](const ModelVertex* vertices, std::size_t count) {
        for (std::size_t i = 0; i + 2 < count; i += 3) {
            std::array<Point, 3> s;
            for (std::size_t k = 0; k < 3; ++k) {
                const ModelVertex& v = vertices[i + k];
                s[k] = pageProjection(frame["model"], v.x, v.y, v.z);
            }
            // preview.js keeps the triangles clockwise on the screen.
            const float area =
                (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[1].y - s[0].y) * (s[2].x - s[0].x);
            if (!(area > 0))
                continue;
            for (std::size_t k = 0; k < 3; ++k) {
                const Point a = s[k], b = s[(k + 1) % 3];
                mark(a, b);
                const Point middle{(a.x + b.x) / 2, (a.y + b.y) / 2};
                if (middle.x < 0 || middle.y < 0 || middle.x >= kSide || middle.y >= kSide)
                    continue; // the grips reach beyond the canvas
                ++shown;
                if (!drawnNear(picture, middle, [](QRgb pixel) { return (pixel & 0xFFFFFF) != 0; }))
                    ++missed;
            }
        }
    };
    drawLikeThePage(meshPart1Vertices, meshPart1VertexCount);
    drawLikeThePage(meshPart2Vertices, meshPart2VertexCount);
    EXPECT_GT(shown, std::size_t{1000});
    EXPECT_LE(missed, shown / 1000)
        << missed << " of " << shown << " edges the page draws are not in the window's picture";

    std::size_t white = 0;
    std::size_t uncovered = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            if ((picture.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                continue;
            ++white;
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = near || (nx >= 0 && ny >= 0 && nx < kSide && ny < kSide &&
                                    pageLit[static_cast<std::size_t>(ny * kSide + nx)]);
                }
            uncovered += near ? 0 : 1;
        }
    EXPECT_GT(white, std::size_t{1000});
    EXPECT_LE(uncovered, white / 1000) << uncovered << " of the window's " << white
                                       << " white pixels are on no edge the page draws";
}

INSTANTIATE_TEST_SUITE_P(Orientations, PreviewProjection,
                         testing::Values(OrientationRow{"Flat", 0.0f, 0.0f, 0.0f},
                                         OrientationRow{"FrontUp", 0.6f, 0.0f, 0.0f},
                                         OrientationRow{"TurnedLeftTiltedUp", 0.3f, 0.8f, 0.0f},
                                         OrientationRow{"RolledRight", 0.0f, 0.0f, -0.7f},
                                         OrientationRow{"TurnedAboutAllThree", 0.4f, -1.1f, 0.5f}),
                         [](const testing::TestParamInfo<OrientationRow>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
