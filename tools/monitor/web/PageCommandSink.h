#pragma once
// Where a page's WebSocket messages go (WebCommands); the stream itself only reads them.

#include <memory>
#include <string_view>

namespace nem {

class StreamSession;

class PageCommandSink {
public:
    virtual ~PageCommandSink() = default;
    // One text message of `page`, on the web I/O thread.
    virtual void onCommand(const std::shared_ptr<StreamSession>& page, std::string_view text) = 0;
};

} // namespace nem
