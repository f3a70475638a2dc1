#pragma once
// How live mode writes its frames: redrawn in place on a terminal (header included, fitted to its
// width, so that no line wraps and none is left over), appended as plain lines with the moment
// each was taken, or one JSON object a line.

#include "LiveView.h"
#include "ServerAddress.h"

#include <cstddef>
#include <string>

namespace nem {

enum class LiveForm { Terminal, Plain, Json };

class LiveOutput {
public:
    LiveOutput(LiveForm form, const ServerAddress& server);

    // What goes before the first frame: the table's header for plain lines, nothing otherwise.
    std::string opening() const;
    // The text of one frame. width: a terminal's columns, read again for every frame so that a
    // resize takes effect; kUnlimitedWidth where there is no terminal.
    std::string frame(const LiveFrame& frame, std::size_t width = kUnlimitedWidth);
    // Something else took the line below the table: the next frame is drawn below it, not over it.
    void lineWrittenBelow() { drawnLines = 0; }

private:
    LiveForm form;
    ServerAddress server;
    std::size_t drawnLines = 0; // terminal: the lines the last frame took
};

} // namespace nem
