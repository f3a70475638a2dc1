#pragma once
// The matrices of the controller preview, in the row-vector convention of D3DMATRIX: a point p
// maps to p * M, and a * b applies a first. Left-handed coordinates.

#include "D3DMatrix.h"

namespace nem {

namespace preview {

D3DMATRIX identity();
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b);

// Roll about z, then pitch about x, then yaw about y; angles in radians.
D3DMATRIX rotationPitchYawRoll(float pitch, float yaw, float roll);
// View from eye towards target with the given up direction.
D3DMATRIX lookAtLeftHanded(const float eye[3], const float target[3], const float up[3]);
// Perspective with a vertical field of view (radians), aspect = width / height, near and far
// planes (model units).
D3DMATRIX perspectiveFovLeftHanded(float fieldOfViewY, float aspect, float nearPlane,
                                   float farPlane);

// Turns the model's top (+z) to face world +y: pitch by -pi/2.
D3DMATRIX modelBaseRotation();
// Eye at (0, 0, 500) looking at the origin, +y up.
D3DMATRIX previewView();
// Vertical field of view pi/4, planes 1 and 5000, for a widget of the given aspect.
D3DMATRIX previewProjection(float aspect);

} // namespace preview

} // namespace nem
