// The controller model tables: counts, the reference rows, extents, normals and winding.
#include "ControllerModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

using namespace nem;

namespace {

struct Extents {
    float lo[3], hi[3];
};

// What one part of the model must look like. The three rows in first list position, normal and
// texture coordinates in that order, and triangles is the count without shared vertices, so the
// table holds three vertices for each.
struct PartRow {
    const char* name;
    std::span<const ModelVertex> vertices;
    std::size_t triangles;
    ModelVertex first[3];
    Extents extents;
};

// GoogleTest finds this overload through the argument's namespace and prints the name where it
// would otherwise dump the row's bytes.
void PrintTo(const PartRow& row, std::ostream* os) {
    *os << row.name;
}

class MeshPart : public ::testing::TestWithParam<PartRow> {};

TEST_P(MeshPart, HoldsWholeTrianglesAndStartsWithTheReferenceRows) {
    const PartRow& row = GetParam();
    // Stops the test before the rows are indexed. Part1 needs 9371 * 3 = 28113 vertices.
    ASSERT_EQ(row.vertices.size(), row.triangles * 3);
    for (std::size_t i = 0; i < 3; ++i) {
        const ModelVertex& actual = row.vertices[i];
        const ModelVertex& expected = row.first[i];
        // Exact comparison without a tolerance: a table regenerated with other rounding fails
        // here.
        EXPECT_EQ(actual.x, expected.x) << "vertex " << i;
        EXPECT_EQ(actual.y, expected.y) << "vertex " << i;
        EXPECT_EQ(actual.z, expected.z) << "vertex " << i;
        EXPECT_EQ(actual.nx, expected.nx) << "vertex " << i;
        EXPECT_EQ(actual.ny, expected.ny) << "vertex " << i;
        EXPECT_EQ(actual.nz, expected.nz) << "vertex " << i;
        EXPECT_EQ(actual.u, expected.u) << "vertex " << i;
        EXPECT_EQ(actual.v, expected.v) << "vertex " << i;
    }
}

TEST_P(MeshPart, SpansItsExtentsWithinTwoPercent) {
    const PartRow& row = GetParam();
    // The box starts inside out, so the first vertex sets both ends on each axis. An empty part
    // would leave it so and fail the checks below.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const ModelVertex& v : row.vertices) {
        const float p[3] = {v.x, v.y, v.z};
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = std::min(lo[axis], p[axis]);
            hi[axis] = std::max(hi[axis], p[axis]);
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        const float span = row.extents.hi[axis] - row.extents.lo[axis];
        // The tolerance follows the axis: Part1 spans 474.44 in x, which allows about 9.49 at
        // either end, but 123.01 in z, which allows about 2.46.
        EXPECT_NEAR(lo[axis], row.extents.lo[axis], 0.02f * span) << "axis " << axis;
        EXPECT_NEAR(hi[axis], row.extents.hi[axis], 0.02f * span) << "axis " << axis;
    }
}

TEST_P(MeshPart, HasUnitNormalsAndTrianglesWoundTheWayTheirNormalsPoint) {
    const PartRow& row = GetParam();
    // Counted over the whole part, so a bad table gives one failure with a total and not a message
    // for each vertex.
    std::size_t wrongWinding = 0, badNormals = 0, badTexture = 0;
    for (std::size_t t = 0; t < row.triangles; ++t) {
        const ModelVertex* v = &row.vertices[3 * t];
        const double ax = v[1].x - v[0].x, ay = v[1].y - v[0].y, az = v[1].z - v[0].z;
        const double bx = v[2].x - v[0].x, by = v[2].y - v[0].y, bz = v[2].z - v[0].z;
        // The cross product of the two edges from the first corner; its direction follows from the
        // order of the corners.
        const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
        for (int i = 0; i < 3; ++i) {
            const double length =
                std::sqrt(v[i].nx * v[i].nx + v[i].ny * v[i].ny + v[i].nz * v[i].nz);
            badNormals += std::abs(length - 1.0) > 2e-3 ? 1u : 0u;
            // Each corner normal must lie strictly on the side of the cross product. A triangle
            // without area gives 0 and counts three times, and a product that is not a number
            // counts as well.
            wrongWinding += cx * v[i].nx + cy * v[i].ny + cz * v[i].nz > 0 ? 0u : 1u;
            badTexture += (v[i].u < 0 || v[i].u > 1 || v[i].v < 0 || v[i].v > 1) ? 1u : 0u;
        }
    }
    EXPECT_EQ(wrongWinding, 0u);
    EXPECT_EQ(badNormals, 0u);
    EXPECT_EQ(badTexture, 0u);
}

// The name generator makes Part1 and Part2 the test name suffixes, so the names must stay unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Controller, MeshPart,
    ::testing::Values(
        PartRow{"Part1",
                meshPart1Vertices,
                9371,
                {{6.3519f, -11.0994f, 30.1143f, -0.0001f, -0.0459f, 0.9989f, 0.9288f, 0.9666f},
                 {-0.0395f, -24.3090f, 29.5067f, 0.0000f, -0.0459f, 0.9989f, 0.8750f, 0.7520f},
                 {8.5967f, -12.5032f, 30.0525f, -0.0001f, -0.0461f, 0.9989f, 0.9477f, 0.9438f}},
                {{-237.22f, -175.93f, -77.41f}, {237.22f, 104.95f, 45.60f}}},
        PartRow{"Part2",
                meshPart2Vertices,
                8952,
                {{73.0822f, -46.7655f, 40.5438f, 0.1398f, 0.3843f, 0.9126f, 0.1559f, 0.9321f},
                 {71.4257f, -51.5027f, 42.3239f, 0.1145f, 0.3140f, 0.9425f, 0.1472f, 0.9311f},
                 {73.9415f, -52.6751f, 42.3239f, 0.1677f, 0.2899f, 0.9423f, 0.1488f, 0.9051f}},
                {{-236.49f, -175.81f, -111.29f}, {236.60f, 113.53f, 70.13f}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ControllerModelTest, UpperShellFacesUpAndTheModelIsMirrorSymmetric) {
    double upward = 0;
    for (const ModelVertex& v : meshPart1Vertices) {
        upward += v.nz;
    }
    // The mean of the normals' z: 1 if all pointed straight up, 0 if up and down cancelled out.
    EXPECT_GT(upward / meshPart1VertexCount, 0.3) << "the first part's normals point mostly up";

    // A controller is left-right symmetric: as much model on either side of x = 0.
    double left = 0, right = 0;
    for (std::span<const ModelVertex> part : {std::span<const ModelVertex>(meshPart1Vertices),
                                              std::span<const ModelVertex>(meshPart2Vertices)}) {
        for (const ModelVertex& v : part) {
            (v.x < 0 ? left : right) += std::abs(v.x);
        }
    }
    // The sums weigh each vertex by its distance from the middle, so 99 against 100 passes and 97
    // against 100 does not. Nothing on the right would give infinity or not a number, and fail.
    EXPECT_NEAR(left / right, 1.0, 0.02);
}

TEST(ControllerModelTest, AxesAreThreeColouredLinesFromTheOrigin) {
    // The vertices go in pairs, one line each. Both ends of a line carry the same colour, so it
    // stays even along its length.
    const AxisVertex expected[6] = {{0, 0, 0, 0xFFFF0000}, {100, 0, 0, 0xFFFF0000},
                                    {0, 0, 0, 0xFF00FF00}, {0, 100, 0, 0xFF00FF00},
                                    {0, 0, 0, 0xFF0000FF}, {0, 0, 100, 0xFF0000FF}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(axesVertices[i].x, expected[i].x) << i;
        EXPECT_EQ(axesVertices[i].y, expected[i].y) << i;
        EXPECT_EQ(axesVertices[i].z, expected[i].z) << i;
        EXPECT_EQ(axesVertices[i].color, expected[i].color) << i;
    }
}

} // namespace
