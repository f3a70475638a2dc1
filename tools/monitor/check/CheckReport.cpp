#include "CheckReport.h"

#include "CheckText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace nem {

CheckSummary summarize(const CheckRunOutcome& outcome) {
    CheckSummary summary;
    for (const CheckResult& result : outcome.results) {
        switch (result.verdict) {
        case Verdict::Pass:
            ++summary.passed;
            break;
        case Verdict::Warn:
            ++summary.warned;
            break;
        case Verdict::Fail:
            ++summary.failed;
            break;
        case Verdict::Skipped:
            ++summary.skipped;
            break;
        }
    }
    summary.exitCode = !outcome.serverAnswered ? 3 : summary.failed > 0 ? 1 : 0;
    return summary;
}

namespace {

// Continuation lines of a broken check line start under the check's name.
constexpr std::size_t kContinuationIndent = 8; // columns

// `head` and then `text`, broken between words so that no line is wider than `width` (0: one
// line). A word wider than a whole line (a hex dump) is cut where the line ends.
void writeBroken(std::ostream& out, const std::string& head, const std::string& text,
                 std::size_t width) {
    if (width <= kContinuationIndent + 20) {
        out << head << text << '\n';
        return;
    }
    const std::string indent(kContinuationIndent, ' ');
    std::string line = head;
    bool wordOnLine = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        std::string word = text.substr(at, end - at);
        at = end + 1;
        if (wordOnLine && line.size() + 1 + word.size() > width) {
            out << line << '\n';
            line = indent;
            wordOnLine = false;
        }
        if (wordOnLine)
            line += ' ';
        while (line.size() + word.size() > width) {
            const std::size_t fits = width - line.size();
            out << line << word.substr(0, fits) << '\n';
            word.erase(0, fits);
            line = indent;
        }
        line += word;
        wordOnLine = true;
    }
    out << line << '\n';
}

} // namespace

void writeCheckText(std::ostream& out, const CheckRunOutcome& outcome, const ServerAddress& server,
                    std::size_t width) {
    const std::string where = formatServerAddress(server);
    if (!outcome.serverAnswered) {
        out << "no answer from " << where << " in " << fixed(outcome.seconds, 1) << " s\n";
        return;
    }
    for (const CheckResult& result : outcome.results) {
        std::string tag(verdictName(result.verdict));
        for (char& c : tag)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        char head[80];
        // Wide enough for the longest check name, subscription.concurrent-clients.
        std::snprintf(head, sizeof head, "%-7s %-31s ", tag.c_str(), result.name.c_str());
        writeBroken(out, head, result.reason, width);
    }
    const CheckSummary s = summarize(outcome);
    writeBroken(out, "",
                std::to_string(outcome.results.size()) + " checks against " + where + " in " +
                    fixed(outcome.seconds, 1) + " s: " + std::to_string(s.passed) + " passed, " +
                    std::to_string(s.failed) + " failed, " + std::to_string(s.warned) +
                    " warned, " + std::to_string(s.skipped) + " skipped",
                width);
}

void writeCheckJson(std::ostream& out, const CheckRunOutcome& outcome, const ServerAddress& server,
                    std::optional<int> exitCode) {
    for (const CheckResult& result : outcome.results) {
        nlohmann::ordered_json line = {{"type", "check"},
                                       {"name", result.name},
                                       {"verdict", verdictName(result.verdict)},
                                       {"reason", result.reason}};
        if (!result.expected.empty() || !result.actual.empty()) {
            line["expected"] = result.expected;
            line["actual"] = result.actual;
        }
        out << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    }
    const CheckSummary s = summarize(outcome);
    const nlohmann::ordered_json summary = {{"type", "summary"},
                                            {"server", formatServerAddress(server)},
                                            {"serverAnswered", outcome.serverAnswered},
                                            {"seconds", outcome.seconds},
                                            {"checks", outcome.results.size()},
                                            {"passed", s.passed},
                                            {"warned", s.warned},
                                            {"failed", s.failed},
                                            {"skipped", s.skipped},
                                            {"exitCode", exitCode.value_or(s.exitCode)}};
    out << summary.dump() << '\n';
}

std::string xmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            // Control characters other than tab and line breaks cannot appear in XML 1.0 at all.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                escaped += '?';
            else
                escaped += c;
        }
    }
    return escaped;
}

void writeCheckJunit(std::ostream& out, const CheckRunOutcome& outcome,
                     const ServerAddress& server) {
    const CheckSummary s = summarize(outcome);
    const std::string suite = "nem-monitor " + formatServerAddress(server);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuites tests=\"" << outcome.results.size() << "\" failures=\"" << s.failed
        << "\" errors=\"" << (outcome.serverAnswered ? 0 : 1) << "\" skipped=\"" << s.skipped
        << "\" time=\"" << fixed(outcome.seconds, 3) << "\">\n";
    out << "  <testsuite name=\"" << xmlEscaped(suite) << "\" tests=\"" << outcome.results.size()
        << "\" failures=\"" << s.failed << "\" errors=\"" << (outcome.serverAnswered ? 0 : 1)
        << "\" skipped=\"" << s.skipped << "\" time=\"" << fixed(outcome.seconds, 3) << "\">\n";
    if (!outcome.serverAnswered)
        out << "    <testcase classname=\"server\" name=\"server.answered\">\n"
            << "      <error message=\"no answer from " << xmlEscaped(formatServerAddress(server))
            << "\"/>\n    </testcase>\n";
    for (const CheckResult& result : outcome.results) {
        const std::string group = result.name.substr(0, result.name.find('.'));
        out << "    <testcase classname=\"" << xmlEscaped(group) << "\" name=\""
            << xmlEscaped(result.name) << "\"";
        const std::string reason = xmlEscaped(result.reason);
        switch (result.verdict) {
        case Verdict::Pass:
            out << ">\n      <system-out>" << reason << "</system-out>\n";
            break;
        case Verdict::Warn:
            // JUnit has no warning; a passed case whose output says so is what CI shows best.
            out << ">\n      <system-out>warning: " << reason << "</system-out>\n";
            break;
        case Verdict::Fail:
            out << ">\n      <failure message=\"" << reason << "\" type=\"fail\">" << reason
                << "</failure>\n";
            break;
        case Verdict::Skipped:
            out << ">\n      <skipped message=\"" << reason << "\"/>\n";
            break;
        }
        out << "    </testcase>\n";
    }
    out << "  </testsuite>\n</testsuites>\n";
}

} // namespace nem
