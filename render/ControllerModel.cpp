/*
 * Defines the axis lines as vertex pairs; the header's extern declaration gives the const array
 * external linkage.
 */
#include "ControllerModel.h"

namespace nem {

const AxisVertex axesVertices[axesVertexCount] = {
    {0.0f, 0.0f, 0.0f, 0xFFFF0000}, {100.0f, 0.0f, 0.0f, 0xFFFF0000},
    {0.0f, 0.0f, 0.0f, 0xFF00FF00}, {0.0f, 100.0f, 0.0f, 0xFF00FF00},
    {0.0f, 0.0f, 0.0f, 0xFF0000FF}, {0.0f, 0.0f, 100.0f, 0xFF0000FF},
};

} // namespace nem
