// What the view answers over a real loopback connection: the built-in page under its own Host,
// and a refusal, with its status, for another Host, another Origin, an unknown path, a method
// other than GET and one page too many.

#include "WebTestClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nem;

namespace {

// "{port}" in a Host or Origin stands for the view's port.
struct RequestRow {
    const char* name;
    const char* method;
    const char* target;
    const char* host;
    const char* origin;
    bool upgrade;
    unsigned status;
};

std::string withPort(std::string text, std::uint16_t port) {
    const std::size_t at = text.find("{port}");
    if (at != std::string::npos)
        text.replace(at, 6, std::to_string(port));
    return text;
}

std::string rowName(const testing::TestParamInfo<RequestRow>& row) {
    return row.param.name;
}

class ViewRequests : public testing::TestWithParam<RequestRow> {
protected:
    static void SetUpTestSuite() { view = new ServedView(); }
    static void TearDownTestSuite() {
        delete view;
        view = nullptr;
    }
    static ServedView* view;
};

ServedView* ViewRequests::view = nullptr;

TEST_P(ViewRequests, AnswerWithTheirStatus) {
    const RequestRow& row = GetParam();
    const std::uint16_t port = view->port();
    const HttpAnswer answer = requestPage(port, row.method, row.target, withPort(row.host, port),
                                          withPort(row.origin, port), row.upgrade);
    EXPECT_EQ(answer.status, row.status) << answer.body;
    // A refusal says what to do, in words.
    if (row.status >= 400) {
        EXPECT_EQ(answer.body.rfind("nem-monitor: ", 0), 0u) << answer.body;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ViewRequests,
    testing::Values(
        RequestRow{"PageAtRoot", "GET", "/", "127.0.0.1:{port}", "", false, 200},
        RequestRow{"Script", "GET", "/page.js", "127.0.0.1:{port}", "", false, 200},
        RequestRow{"QueryLeftAside", "GET", "/page.css?v=2", "127.0.0.1:{port}", "", false, 200},
        RequestRow{"LocalhostOnLoopback", "GET", "/", "LOCALHOST:{port}", "", false, 200},
        RequestRow{"RebindingHost", "GET", "/", "attacker.example:{port}", "", false, 421},
        RequestRow{"HostOfAnotherPort", "GET", "/", "127.0.0.1:1", "", false, 421},
        RequestRow{"NoHost", "GET", "/", "", "", false, 400},
        RequestRow{"UnknownPath", "GET", "/etc/passwd", "127.0.0.1:{port}", "", false, 404},
        RequestRow{"ClimbingPath", "GET", "/../page.js", "127.0.0.1:{port}", "", false, 404},
        RequestRow{"Post", "POST", "/", "127.0.0.1:{port}", "", false, 405},
        RequestRow{"Delete", "DELETE", "/page.js", "127.0.0.1:{port}", "", false, 405},
        RequestRow{"StreamWithoutUpgrade", "GET", "/stream", "127.0.0.1:{port}", "", false, 426},
        RequestRow{"StreamOwnOrigin", "GET", "/stream", "127.0.0.1:{port}",
                   "http://127.0.0.1:{port}", true, 101},
        RequestRow{"StreamLocalhostOrigin", "GET", "/stream", "127.0.0.1:{port}",
                   "http://localhost:{port}", true, 101},
        RequestRow{"StreamAnotherOrigin", "GET", "/stream", "127.0.0.1:{port}",
                   "http://attacker.example", true, 403},
        RequestRow{"StreamOriginOfAnotherPort", "GET", "/stream", "127.0.0.1:{port}",
                   "http://127.0.0.1:1", true, 403},
        RequestRow{"StreamHttpsOrigin", "GET", "/stream", "127.0.0.1:{port}",
                   "https://127.0.0.1:{port}", true, 403},
        RequestRow{"StreamWithoutOrigin", "GET", "/stream", "127.0.0.1:{port}", "", true, 403},
        RequestRow{"StreamRebindingHost", "GET", "/stream", "attacker.example:{port}",
                   "http://attacker.example:{port}", true, 421},
        RequestRow{"StreamAtAnotherPath", "GET", "/page.js", "127.0.0.1:{port}",
                   "http://127.0.0.1:{port}", true, 404}),
    rowName);

TEST(ViewPage, IsTheBuiltInPageWithItsOwnScript) {
    const ServedView view;
    const std::string host = "127.0.0.1:" + std::to_string(view.port());
    const HttpAnswer page = requestPage(view.port(), "GET", "/", host);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("<script src=\"page.js\"></script>"), std::string::npos);
    const HttpAnswer script = requestPage(view.port(), "GET", "/page.js", host);
    EXPECT_EQ(script.contentType, "text/javascript; charset=utf-8");
    // The script opens the stream on the page's own origin and nowhere else.
    EXPECT_NE(script.body.find("\"ws://\" + location.host + \"/stream\""), std::string::npos);
}

// Bound to every address (listening only: every request here goes over loopback), each
// connection's Host is checked against the address it came in on.
TEST(ViewOnEveryAddress, AnswersTheHostOfTheAddressEachConnectionCameTo) {
    const ServedView view(std::nullopt, nullptr, WebAddress{"0.0.0.0", 0, false});
    const std::string port = std::to_string(view.port());
    EXPECT_EQ(view.pageAddress(), "http://127.0.0.1:" + port + "/");
    EXPECT_EQ(requestPage(view.port(), "GET", "/", "127.0.0.1:" + port).status, 200u);
    EXPECT_EQ(requestPage(view.port(), "GET", "/", "localhost:" + port).status, 200u);
    EXPECT_EQ(requestPage(view.port(), "GET", "/", "0.0.0.0:" + port).status, 421u);
    EXPECT_EQ(requestPage(view.port(), "GET", "/", "192.168.1.20:" + port).status, 421u);
    EXPECT_EQ(requestPage(view.port(), "GET", "/stream", "127.0.0.1:" + port,
                          "http://192.168.1.20:" + port, true)
                  .status,
              403u);
}

TEST(ViewPages, OneTooManyIsRefusedUntilAnotherCloses) {
    const ServedView view;
    boost::asio::io_context io;
    std::vector<std::unique_ptr<TestStream>> pages;
    for (std::size_t page = 0; page < WebServer::kMaxPages; ++page)
        pages.push_back(openStream(io, view.port(), ownOrigin(view.port())));
    const std::string host = "127.0.0.1:" + std::to_string(view.port());
    const HttpAnswer refused =
        requestPage(view.port(), "GET", "/stream", host, ownOrigin(view.port()), true);
    EXPECT_EQ(refused.status, 503u) << refused.body;

    pages.back()->close(boost::beast::websocket::close_code::normal);
    pages.pop_back();
    // The view notices the close on its own thread.
    while (view.counters().pagesOpen.load() >= WebServer::kMaxPages)
        std::this_thread::yield();
    EXPECT_NO_THROW(pages.push_back(openStream(io, view.port(), ownOrigin(view.port()))));
}

} // namespace
