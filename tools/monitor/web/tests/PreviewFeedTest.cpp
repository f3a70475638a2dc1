// The controller preview's side in the monitor: the model served once over HTTP is the window's
// model, corner for corner, and a slot's frame holds the start orientation while Cross is held.

#include "WebTestClient.h"

#include "ControllerModel.h"
#include "PreviewFeed.h"
#include "SlotPicture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

using namespace nem;

namespace {

TEST(PreviewMesh, IsServedOnceAsTheWindowsModelCornerForCorner) {
    const ServedView view;
    const HttpAnswer answer = requestPage(view.port(), "GET", std::string(kPreviewMeshPath),
                                          "127.0.0.1:" + std::to_string(view.port()));
    ASSERT_EQ(answer.status, 200u);
    EXPECT_EQ(answer.contentType, "application/json");
    const nlohmann::json mesh = nlohmann::json::parse(answer.body);
    const auto& positions = mesh["positions"];
    const auto& triangles = mesh["triangles"];
    ASSERT_EQ(triangles.size(), meshPart1VertexCount + meshPart2VertexCount);
    // Corners shared by triangles are sent once.
    EXPECT_LT(positions.size(), 3 * triangles.size() / 2);
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const ModelVertex& corner = i < meshPart1VertexCount
                                        ? meshPart1Vertices[i]
                                        : meshPart2Vertices[i - meshPart1VertexCount];
        const auto at = 3 * triangles[i].get<std::size_t>();
        ASSERT_LT(at + 2, positions.size()) << "triangle corner " << i;
        // Hundredths of a model unit, as sent.
        ASSERT_NEAR(positions[at].get<double>(), corner.x, 0.0051) << "corner " << i;
        ASSERT_NEAR(positions[at + 1].get<double>(), corner.y, 0.0051) << "corner " << i;
        ASSERT_NEAR(positions[at + 2].get<double>(), corner.z, 0.0051) << "corner " << i;
    }
    // Each edge once, beside the triangles that have both its corners; every triangle's three
    // edges among them, so that drawing the edges of front triangles draws each triangle's.
    const auto& edges = mesh["edges"];
    ASSERT_EQ(edges.size() % 4, 0u);
    std::vector<int> edgesOfTriangle(triangles.size() / 3, 0);
    const auto hasCorner = [&](std::int64_t triangle, std::size_t corner) {
        for (std::size_t k = 0; k < 3; ++k)
            if (triangles[3 * static_cast<std::size_t>(triangle) + k] == corner)
                return true;
        return false;
    };
    for (std::size_t i = 0; i < edges.size(); i += 4) {
        const auto a = edges[i].get<std::size_t>(), b = edges[i + 1].get<std::size_t>();
        for (const std::int64_t side :
             {edges[i + 2].get<std::int64_t>(), edges[i + 3].get<std::int64_t>()}) {
            if (side < 0)
                continue;
            ASSERT_TRUE(hasCorner(side, a) && hasCorner(side, b)) << "edge " << i / 4;
            ++edgesOfTriangle[static_cast<std::size_t>(side)];
        }
    }
    for (std::size_t triangle = 0; triangle < edgesOfTriangle.size(); ++triangle)
        ASSERT_EQ(edgesOfTriangle[triangle], 3) << "triangle " << triangle;
    const nlohmann::json axes = {{0, 0, 0, "#ff0000"}, {100, 0, 0, "#ff0000"},
                                 {0, 0, 0, "#00ff00"}, {0, 100, 0, "#00ff00"},
                                 {0, 0, 0, "#0000ff"}, {0, 0, 100, "#0000ff"}};
    EXPECT_EQ(mesh["axes"], axes);
}

// A DS4 turning steadily about its pitch axis with Cross pressed to `cross`.
PadReportData turningReport(std::uint32_t packet, std::uint8_t cross) {
    PadReportData report{};
    report.slotState = SlotState::Connected;
    report.deviceModel = DeviceModel::DS4;
    report.connectionType = ConnectionType::Usb;
    report.packetNumber = packet;
    report.motionTimestamp = 1'000'000 + std::uint64_t{packet} * 4'000; // microseconds
    report.accelY = -1.0f;
    report.gyroPitch = 90.0f; // degrees per second
    report.analogCross = cross;
    return report;
}

struct CrossRow {
    const char* name;
    std::uint8_t cross; // raw pressure
    bool held;          // the preview stays at the start orientation
};

class CrossHold : public testing::TestWithParam<CrossRow> {};

// Two frame ticks with a quarter second of turning before each: while Cross is held, each tick
// turns the preview back, so both frames show the same start orientation.
TEST_P(CrossHold, KeepsThePreviewAtItsStartOrientationOnEachTick) {
    SlotPicture picture(0);
    std::uint32_t packet = 0;
    nlohmann::json frames[2];
    for (nlohmann::json& frame : frames) {
        for (int i = 0; i < 62; ++i) {
            ++packet;
            picture.take(turningReport(packet, GetParam().cross), packet * 4'000);
        }
        frame = nlohmann::json::parse(picture.message(std::nullopt, {}, true, packet * 4'000));
    }
    if (GetParam().held)
        EXPECT_EQ(frames[0]["preview"], frames[1]["preview"]);
    else
        EXPECT_NE(frames[0]["preview"], frames[1]["preview"]);
}

INSTANTIATE_TEST_SUITE_P(
    Pressures, CrossHold,
    testing::Values(CrossRow{"Released", 0, false}, CrossRow{"JustBelowTheThreshold", 101, false},
                    CrossRow{"AtTheThreshold", 102, true}, CrossRow{"FullyPressed", 255, true}),
    [](const testing::TestParamInfo<CrossRow>& row) { return std::string(row.param.name); });

} // namespace
