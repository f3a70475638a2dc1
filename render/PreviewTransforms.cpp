/*
 * Builds the matrices that place, view and project the preview model, using plain float arithmetic
 * and no shared state. The general builders start from identity or a zero matrix and fill in the
 * rows; previewView and previewProjection then call them with fixed camera values. A caller
 * combines the results with multiply, where the order of the arguments decides which transform
 * acts first.
 */
#include "PreviewTransforms.h"

#include <cmath>
#include <numbers>

namespace nem {

namespace preview {

namespace {

// A vector of length zero is left as it is, which avoids a division by zero; callers then go on
// with a zero axis.
void normalize(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f) {
        for (int i = 0; i < 3; ++i) {
            v[i] /= length;
        }
    }
}

void cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

D3DMATRIX identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i) {
        m.m[i][i] = 1.0f;
    }
    return m;
}

D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a.m[row][k] * b.m[k][column];
            }
            r.m[row][column] = sum;
        }
    }
    return r;
}

D3DMATRIX rotationPitchYawRoll(float pitch, float yaw, float roll) {
    D3DMATRIX z = identity();
    z.m[0][0] = std::cos(roll);
    z.m[0][1] = std::sin(roll);
    z.m[1][0] = -std::sin(roll);
    z.m[1][1] = std::cos(roll);
    D3DMATRIX x = identity();
    x.m[1][1] = std::cos(pitch);
    x.m[1][2] = std::sin(pitch);
    x.m[2][1] = -std::sin(pitch);
    x.m[2][2] = std::cos(pitch);
    D3DMATRIX y = identity();
    y.m[0][0] = std::cos(yaw);
    y.m[0][2] = -std::sin(yaw);
    y.m[2][0] = std::sin(yaw);
    y.m[2][2] = std::cos(yaw);
    // Row vectors meet the leftmost factor first, so this product gives roll, pitch, yaw; swapping
    // factors changes the result whenever more than one angle is nonzero.
    return multiply(multiply(z, x), y);
}

D3DMATRIX lookAtLeftHanded(const float eye[3], const float target[3], const float up[3]) {
    float zAxis[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    normalize(zAxis);
    float xAxis[3];
    // The order up x forward yields the right-hand axis of a left-handed view. If up is parallel
    // to the viewing direction, the product is zero and the matrix degenerates.
    cross(up, zAxis, xAxis);
    normalize(xAxis);
    float yAxis[3];
    cross(zAxis, xAxis, yAxis);
    D3DMATRIX m = identity();
    for (int i = 0; i < 3; ++i) {
        m.m[i][0] = xAxis[i];
        m.m[i][1] = yAxis[i];
        m.m[i][2] = zAxis[i];
    }
    // Moves the eye to the origin, measured along the new axes. For previewView the forward axis
    // is (0, 0, -1) and the eye (0, 0, 500), so this row ends in depth 500, where the world origin
    // lands.
    m.m[3][0] = -dot(xAxis, eye);
    m.m[3][1] = -dot(yAxis, eye);
    m.m[3][2] = -dot(zAxis, eye);
    return m;
}

D3DMATRIX perspectiveFovLeftHanded(float fieldOfViewY, float aspect, float nearPlane,
                                   float farPlane) {
    const float yScale = 1.0f / std::tan(fieldOfViewY / 2.0f);
    // Together with the -q * nearPlane term this maps depth to 0..1 after the division by w. With
    // planes 1 and 5000, z = 1 gives q - q = 0 and z = 5000 gives 4999q / 5000 = 1.
    const float q = farPlane / (farPlane - nearPlane);
    D3DMATRIX m{};
    m.m[0][0] = yScale / aspect;
    m.m[1][1] = yScale;
    m.m[2][2] = q;
    // Copies view depth into w, so that the later division by w shrinks distant points.
    m.m[2][3] = 1.0f;
    m.m[3][2] = -q * nearPlane;
    return m;
}

D3DMATRIX modelBaseRotation() {
    // rotationPitchYawRoll(-pi/2, 0, 0) with the sines and cosines exact: (x, y, z) -> (x, z, -y).
    D3DMATRIX m{};
    m.m[0][0] = 1.0f;
    m.m[1][2] = -1.0f;
    m.m[2][1] = 1.0f;
    m.m[3][3] = 1.0f;
    return m;
}

D3DMATRIX previewView() {
    const float eye[3] = {0.0f, 0.0f, 500.0f};
    const float target[3] = {0.0f, 0.0f, 0.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    return lookAtLeftHanded(eye, target, up);
}

D3DMATRIX previewProjection(float aspect) {
    return perspectiveFovLeftHanded(std::numbers::pi_v<float> / 4.0f, aspect, 1.0f, 5000.0f);
}

} // namespace preview

} // namespace nem
