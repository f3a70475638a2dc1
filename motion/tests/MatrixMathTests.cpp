/*
 * Checks the Euler, quaternion and roll-pitch-yaw matrix functions against rotations worked out
 * separately in double precision. Small 3x3 helpers build the expected matrix, and
 * expectMatrixNear compares it with the upper-left part of the 4x4 result. The Euler functions are
 * also run as a round trip from angles to matrix and back. Two conventions meet here: the helpers
 * turn row vectors, and the Euler matrix is compared with their transposes.
 */
#include "MatrixMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

using namespace nem;

namespace {

constexpr double kPi = std::numbers::pi;

using Matrix3 = std::array<std::array<double, 3>, 3>;
using std::size_t;

// With row vectors p * (a * b) equals (p * a) * b, so the left factor is the rotation applied
// first. The result must start at zero because the loop adds into it.
Matrix3 product(const Matrix3& a, const Matrix3& b) {
    Matrix3 c{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            for (size_t k = 0; k < 3; ++k)
                c[i][j] += a[i][k] * b[k][j];
    return c;
}

// Row-vector rotations (p * M turns p counter-clockwise about the axis).
Matrix3 rowRotationX(double a) {
    // At a quarter turn the y row becomes (0, 0, 1): y turns onto z.
    return {{{1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}}};
}
Matrix3 rowRotationY(double a) {
    // The minus sign sits in the upper row here, unlike in the other two, because a positive turn
    // about y takes z onto x: at a quarter turn the z row becomes (1, 0, 0).
    return {{{std::cos(a), 0, -std::sin(a)}, {0, 1, 0}, {std::sin(a), 0, std::cos(a)}}};
}
Matrix3 rowRotationZ(double a) {
    return {{{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}}};
}

void expectMatrixNear(const D3DMATRIX& m, const Matrix3& expected, double tolerance) {
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j) {
            // The expected matrix is 3x3; the fourth row and column must be those of the identity,
            // 1 in the corner and 0 elsewhere, so no translation slips in.
            const double want = i < 3 && j < 3 ? expected[i][j] : (i == j ? 1.0 : 0.0);
            EXPECT_NEAR(m.m[i][j], want, tolerance) << "row " << i << " column " << j;
        }
}

// Changes a rotation from row-vector to column form. For a rotation the transpose is also the
// inverse, so forgetting it would look like negated angles.
Matrix3 transposed(const Matrix3& m) {
    Matrix3 t{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            t[i][j] = m[j][i];
    return t;
}

struct EulerCase {
    const char* name;
    float x, y, z; // radians
};

class EulerXYZ : public ::testing::TestWithParam<EulerCase> {};

// Rx(a) Ry(b) Rz(c) as written in column form is the product of the transposed row-vector
// rotations in the same order.
TEST_P(EulerXYZ, ComposesTheThreeAxisRotations) {
    const auto& row = GetParam();
    const Matrix3 expected =
        product(product(transposed(rowRotationX(row.x)), transposed(rowRotationY(row.y))),
                transposed(rowRotationZ(row.z)));
    expectMatrixNear(eulerXYZToMatrix(row.x, row.y, row.z), expected, 1e-6);
}

// The same angles come back only if y lies within a quarter turn of zero, since a larger y has an
// equivalent triple with a smaller one. New table rows must keep y between -pi/2 and pi/2, and x
// and z between -pi and pi.
TEST_P(EulerXYZ, DecompositionReturnsTheAngles) {
    const auto& row = GetParam();
    const EulerAngles angles = matrixToEulerXYZ(eulerXYZToMatrix(row.x, row.y, row.z));
    EXPECT_NEAR(angles.x, row.x, 2e-6);
    EXPECT_NEAR(angles.y, row.y, 2e-4); // asin-like near +-pi/2 magnifies rounding
    EXPECT_NEAR(angles.z, row.z, 2e-6);
}

INSTANTIATE_TEST_SUITE_P(Table, EulerXYZ,
                         ::testing::Values(EulerCase{"Zero", 0.0f, 0.0f, 0.0f},
                                           EulerCase{"EachAxis", 0.3f, -0.7f, 1.1f},
                                           EulerCase{"NegativeAngles", -2.5f, 0.4f, -3.0f},
                                           EulerCase{"NearHalfTurnX", 3.1f, 0.1f, 0.2f},
                                           EulerCase{"NearQuarterTurnY", 0.5f, 1.55f, -0.5f},
                                           EulerCase{"NegativeQuarterTurnY", -1.2f, -1.5f, 2.9f}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Negating a zero angle gives -0.0f, whose sine is -0.0f as well, so this input could leave
// negative zeros in the matrix. EXPECT_EQ treats both zeros as equal, hence the separate signbit
// check.
TEST(MatrixMath, IdentityDecomposesAndRebuildsWithoutNegativeZeros) {
    const EulerAngles angles = matrixToEulerXYZ(identityMatrix());
    const D3DMATRIX mirrored = eulerXYZToMatrix(-angles.x, -angles.y, angles.z);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(mirrored.m[i][j], i == j ? 1.0f : 0.0f);
            EXPECT_FALSE(std::signbit(mirrored.m[i][j])) << "row " << i << " column " << j;
        }
}

struct QuaternionCase {
    const char* name;
    // The axis needs no unit length, as the test divides by it, but it must not be all zeros.
    double axisX, axisY, axisZ;
    double angle; // radians
};

class QuaternionMatrix : public ::testing::TestWithParam<QuaternionCase> {};

// With row vectors, p * M must be p turned by the quaternion: rows are the turned unit axes.
TEST_P(QuaternionMatrix, RowsAreTheTurnedAxes) {
    const auto& row = GetParam();
    const double length =
        std::sqrt(row.axisX * row.axisX + row.axisY * row.axisY + row.axisZ * row.axisZ);
    const double ux = row.axisX / length, uy = row.axisY / length, uz = row.axisZ / length;
    const double c = std::cos(row.angle), s = std::sin(row.angle);
    // Rodrigues: v' = v c + (u x v) s + u (u.v)(1 - c), for v the three unit axes.
    Matrix3 expected{};
    const double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (size_t i = 0; i < 3; ++i) {
        const double* v = axes[i];
        const double dot = ux * v[0] + uy * v[1] + uz * v[2];
        const double cross[3] = {uy * v[2] - uz * v[1], uz * v[0] - ux * v[2],
                                 ux * v[1] - uy * v[0]};
        const double u[3] = {ux, uy, uz};
        for (size_t j = 0; j < 3; ++j)
            expected[i][j] = v[j] * c + cross[j] * s + u[j] * dot * (1 - c);
    }
    // A turn by an angle about a unit axis u is the quaternion (u sin(angle/2), cos(angle/2)). For
    // AboutZ with 3.0 that is about (0, 0, 0.997, 0.071), and the expected first row is (cos 3,
    // sin 3, 0), about (-0.990, 0.141, 0).
    const double half = row.angle / 2;
    const D3DMATRIX m = quaternionMatrix(
        static_cast<float>(ux * std::sin(half)), static_cast<float>(uy * std::sin(half)),
        static_cast<float>(uz * std::sin(half)), static_cast<float>(std::cos(half)));
    expectMatrixNear(m, expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Table, QuaternionMatrix,
                         ::testing::Values(QuaternionCase{"AboutX", 1, 0, 0, 0.8},
                                           QuaternionCase{"AboutY", 0, 1, 0, -2.0},
                                           QuaternionCase{"AboutZ", 0, 0, 1, 3.0},
                                           QuaternionCase{"Oblique", 1, -2, 0.5, 1.3}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct RollPitchYawCase {
    const char* name;
    double pitch, yaw, roll; // radians
};

class RollPitchYaw : public ::testing::TestWithParam<RollPitchYawCase> {};

// The arguments are passed as pitch, yaw, roll but take effect as roll, pitch, yaw; in the
// row-vector product the roll matrix therefore stands on the left.
TEST_P(RollPitchYaw, AppliesRollThenPitchThenYaw) {
    const auto& row = GetParam();
    const Matrix3 expected =
        product(product(rowRotationZ(row.roll), rowRotationX(row.pitch)), rowRotationY(row.yaw));
    expectMatrixNear(rollPitchYawMatrix(static_cast<float>(row.pitch), static_cast<float>(row.yaw),
                                        static_cast<float>(row.roll)),
                     expected, 1e-6);
}

// The single-axis rows check signs and which argument drives which axis. They would pass with the
// factors in any order; AllThree is the row that depends on it.
INSTANTIATE_TEST_SUITE_P(Table, RollPitchYaw,
                         ::testing::Values(RollPitchYawCase{"PitchOnly", 0.6, 0, 0},
                                           RollPitchYawCase{"YawOnly", 0, -1.4, 0},
                                           RollPitchYawCase{"RollOnly", 0, 0, 2.2},
                                           RollPitchYawCase{"AllThree", 0.4, kPi * 0.75, -0.9}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
