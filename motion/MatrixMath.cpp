/*
 * Builds rotation matrices from quaternions or angles and takes them apart into Euler angles
 * again. Roll-pitch-yaw angles become a quaternion first, while the Euler pair works on matrix
 * elements directly. The two routes turn in opposite senses: a pitch of 0.5 alone decomposes to x
 * = -0.5. The functions share no state.
 */
#include "MatrixMath.h"

#include <cmath>

namespace nem {

D3DMATRIX identityMatrix() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

D3DMATRIX multiplyMatrices(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX product{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Starting from the first product rather than 0.0f keeps a negative zero, whose sign
            // atan2 can see.
            float sum = a.m[i][0] * b.m[0][j];
            for (int k = 1; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            product.m[i][j] = sum;
        }
    }
    return product;
}

// The diagonal relies on unit length; other lengths give no pure rotation. With z = w = 0.7071,
// row 0 becomes about (0, 1, 0), so the x axis maps to y.
D3DMATRIX quaternionMatrix(float x, float y, float z, float w) {
    D3DMATRIX m{};
    m.m[0][0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    m.m[0][1] = 2.0f * x * y + 2.0f * z * w;
    m.m[0][2] = 2.0f * x * z - 2.0f * y * w;
    m.m[1][0] = 2.0f * x * y - 2.0f * z * w;
    m.m[1][1] = 1.0f - 2.0f * x * x - 2.0f * z * z;
    m.m[1][2] = 2.0f * y * z + 2.0f * x * w;
    m.m[2][0] = 2.0f * x * z + 2.0f * y * w;
    m.m[2][1] = 2.0f * y * z - 2.0f * x * w;
    m.m[2][2] = 1.0f - 2.0f * x * x - 2.0f * y * y;
    m.m[3][3] = 1.0f;
    return m;
}

D3DMATRIX rollPitchYawMatrix(float pitch, float yaw, float roll) {
    // Quaternion components use the sine and cosine of half the angle.
    const float p = pitch * 0.5f;
    const float y = yaw * 0.5f;
    const float r = roll * 0.5f;
    const float sp = std::sin(p), cp = std::cos(p);
    const float sy = std::sin(y), cy = std::cos(y);
    const float sr = std::sin(r), cr = std::cos(r);
    const float qx = sp * cy * cr + cp * sy * sr;
    const float qy = cp * sy * cr - sp * cy * sr;
    const float qz = cp * cy * sr - sp * sy * cr;
    const float qw = cp * cy * cr + sp * sy * sr;
    return quaternionMatrix(qx, qy, qz, qw);
}

EulerAngles matrixToEulerXYZ(const D3DMATRIX& m) {
    EulerAngles angles{};
    angles.x = std::atan2(-m.m[1][2], m.m[2][2]);
    // The root equals |cos y|, which limits y to -pi/2..pi/2.
    angles.y = std::atan2(m.m[0][2], std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1]));
    const float cx = std::cos(angles.x);
    const float sx = std::sin(angles.x);
    // Undoing the x rotation leaves sin z and cos z without the factor cos y, so z needs no
    // division by it.
    angles.z = std::atan2(m.m[1][0] * cx + m.m[2][0] * sx, m.m[2][1] * sx + m.m[1][1] * cx);
    return angles;
}

D3DMATRIX eulerXYZToMatrix(float x, float y, float z) {
    const float cx = std::cos(x), sx = std::sin(x);
    const float cy = std::cos(y), sy = std::sin(y);
    const float cz = std::cos(z), sz = std::sin(z);
    D3DMATRIX rx = identityMatrix();
    rx.m[1][1] = cx;
    rx.m[1][2] = -sx;
    rx.m[2][1] = sx;
    rx.m[2][2] = cx;
    D3DMATRIX ry = identityMatrix();
    ry.m[0][0] = cy;
    ry.m[0][2] = sy;
    ry.m[2][0] = -sy;
    ry.m[2][2] = cy;
    D3DMATRIX rz = identityMatrix();
    rz.m[0][0] = cz;
    rz.m[0][1] = -sz;
    rz.m[1][0] = sz;
    rz.m[1][1] = cz;
    return multiplyMatrices(multiplyMatrices(rx, ry), rz);
}

} // namespace nem
