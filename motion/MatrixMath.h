#pragma once
// Rotation helpers on D3DMATRIX values (row vectors, row-major storage): quaternion and
// roll-pitch-yaw matrices, the XYZ Euler decomposition and its inverse. All single precision.

#include "D3DMatrix.h"

namespace nem {

struct EulerAngles {
    float x; // radians, about the x axis
    float y; // radians, about the y axis
    float z; // radians, about the z axis
};

D3DMATRIX identityMatrix();
// a * b: with row vectors, a is applied first. Sums run over k = 0..3 in order.
D3DMATRIX multiplyMatrices(const D3DMATRIX& a, const D3DMATRIX& b);
// Rotation matrix of the unit quaternion (x, y, z, w).
D3DMATRIX quaternionMatrix(float x, float y, float z, float w);
// Pitch about x, yaw about y, roll about z (radians); roll applies first, then pitch, then yaw.
D3DMATRIX rollPitchYawMatrix(float pitch, float yaw, float roll);
// The angles (x, y, z) with eulerXYZToMatrix(x, y, z) == m, for |y| < pi/2.
EulerAngles matrixToEulerXYZ(const D3DMATRIX& m);
// Rx(x) * Ry(y) * Rz(z), each completed to 4x4 with a 1 in the corner.
D3DMATRIX eulerXYZToMatrix(float x, float y, float z);

} // namespace nem
