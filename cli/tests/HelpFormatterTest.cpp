// CLI11's help in the common layout, on an app of its own: what nem-sim and nem-monitor get.

#include "HelpFormatter.h"

#include "NemVersion.h"

#include <CLI/CLI.hpp>

#include <gtest/gtest.h>

#include <string>

using namespace nem;

namespace {

// Options of each kind the tools have: with a value, a flag, one that needs another, and one
// kept out of the help (a build without captures hides its capture options so).
struct ToolApp {
    CLI::App app{"Do one thing with a server.", "tool"};
    std::string server;
    std::string report;
    bool check = false;
    bool hidden = false;

    ToolApp() {
        useCommonHelp(app);
        app.footer("Exit status: 0 when done.");
        app.add_option("-s,--server", server, "the server")->type_name("HOST[:PORT]");
        CLI::Option* checkFlag = app.add_flag("-c,--check", check, "run the checks and exit");
        app.add_option("--junit", report, "with --check: also write a report")
            ->type_name("FILE")
            ->needs(checkFlag);
        app.add_flag("--hidden", hidden, "not in this build")->group("");
    }
};

TEST(HelpFormatter, GivesTheWholeHelpInTheCommonLayout) {
    const ToolApp tool;
    EXPECT_EQ(tool.app.help(), "Usage: tool [OPTION]...\n"
                               "Do one thing with a server.\n"
                               "\n"
                               "Options:\n"
                               "  -h, --help                  print this help and exit\n"
                               "  -V, --version               print version information and exit\n"
                               "  -s, --server=HOST[:PORT]    the server\n"
                               "  -c, --check                 run the checks and exit\n"
                               "      --junit=FILE            with --check: also write a report\n"
                               "\n"
                               "Exit status: 0 when done.\n");
}

TEST(HelpFormatter, HelpAndVersionAnswerInBothSpellings) {
    for (const char* help : {"-h", "--help"}) {
        ToolApp tool;
        const char* arguments[] = {"tool", help};
        EXPECT_THROW(tool.app.parse(2, arguments), CLI::CallForHelp) << help;
    }
    for (const char* version : {"-V", "--version"}) {
        ToolApp tool;
        const char* arguments[] = {"tool", version};
        try {
            tool.app.parse(2, arguments);
            ADD_FAILURE() << version << " was not answered";
        } catch (const CLI::CallForVersion& answer) {
            EXPECT_EQ(std::string(answer.what()), std::string("tool ") + kNemVersion) << version;
        }
    }
}

} // namespace
