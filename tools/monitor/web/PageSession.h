#pragma once
// One browser connection: HTTP requests answered from the built-in page (RequestPolicy), and the
// stream of slot messages once the page upgrades to a WebSocket.
//
// Threading: all on the web I/O thread (one thread runs its io_context).

#include "WebShared.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace nem {

// Reads requests on `socket` until it closes or a refusal ends it.
void servePageConnection(boost::asio::ip::tcp::socket socket, std::shared_ptr<WebShared> shared);

class StreamSession : public std::enable_shared_from_this<StreamSession> {
public:
    // A slot's messages wait here; a newer one of the same slot takes the older one's place, so
    // a page that reads slowly sees the latest state rather than a growing backlog.
    static constexpr std::size_t kQueuedLimit = 16; // messages, beyond the one being sent
    // A page whose send has not finished for this many frames (a few seconds) is closed: it no
    // longer reads, and every frame it misses is the state it would no longer show anyway.
    static constexpr std::uint32_t kStalledFramesLimit = 90; // frames
    // The kernel's own buffer for each page, so that a page that stops reading is noticed after
    // a few hundred messages rather than after megabytes.
    static constexpr int kSocketSendBuffer = 64 * 1024; // bytes
    // What a page may send: a command of PageCommand's small vocabulary.
    static constexpr std::size_t kIncomingLimit = 1024; // bytes per message

    StreamSession(boost::beast::tcp_stream stream, std::shared_ptr<WebShared> shared);
    ~StreamSession();
    StreamSession(const StreamSession&) = delete;
    StreamSession& operator=(const StreamSession&) = delete;

    using Request = boost::beast::http::request<boost::beast::http::empty_body>;

    // Completes the upgrade the request asked for; the greeting is the first message.
    void accept(const Request& request);
    // One message of `slot` (or kNoSlot for one that is never replaced).
    void offer(std::shared_ptr<const std::string> message, int slot);
    // A frame went by: a page stalled too long is closed.
    void frameEnded();
    void close();

    static constexpr int kNoSlot = -1;

private:
    struct Queued {
        std::shared_ptr<const std::string> message;
        int slot;
    };

    void accepted();
    void readOn();
    void sendNext();

    boost::beast::websocket::stream<boost::beast::tcp_stream> socket;
    std::shared_ptr<WebShared> shared;
    Request upgrade; // kept until the accept completes
    boost::beast::flat_buffer incoming;
    std::deque<Queued> queue; // queue.front() is being sent while `sending`
    bool open = false;
    bool sending = false;
    bool closed = false;
    std::uint32_t stalledFrames = 0;
};

} // namespace nem
