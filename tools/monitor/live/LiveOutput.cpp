#include "LiveOutput.h"

#include "CheckText.h"

#include <vector>

namespace nem {

LiveOutput::LiveOutput(LiveForm form_, const ServerAddress& server_)
    : form(form_), server(server_) {}

std::string LiveOutput::opening() const {
    return form == LiveForm::Plain ? liveTableHeader() + '\n' : std::string();
}

std::string LiveOutput::frame(const LiveFrame& frame, std::size_t width) {
    std::string text;
    switch (form) {
    case LiveForm::Json:
        text = liveJsonLine(frame, server) + '\n';
        break;
    case LiveForm::Terminal: {
        std::vector<std::string> lines = liveTableLines(frame, width);
        lines.insert(lines.begin(), liveTableHeader(width));
        if (drawnLines > 0)
            text = "\033[" + std::to_string(drawnLines) + 'F';
        for (const std::string& line : lines)
            text += "\033[K" + line + '\n';
        // Whatever an earlier, longer frame left below is cleared.
        text += "\033[J";
        drawnLines = lines.size();
        break;
    }
    case LiveForm::Plain:
        // Each frame is appended; say when it was taken.
        text = "at " + fixed(frame.elapsed, 1) + " s\n";
        for (const std::string& line : liveTableLines(frame, width))
            text += line + '\n';
        break;
    }
    return text;
}

} // namespace nem
