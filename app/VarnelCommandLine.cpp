#include "VarnelCommandLine.h"

#include "HelpLayout.h"
#include "HostAddress.h"
#include "OptionValues.h"
#include "PadClient.h"
#include "VarnelWindow.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nem {

namespace {

constexpr int slotCount = 4;

// Qt's text from the project's plain one.
QString fromHelp(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Every option of the program, declared once for parsing and for the help text.
struct DeclaredOptions {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            fromHelp(kHelpOptionDescription)};
    // -V, as in nem-monitor and nem-sim, where -v is --verbose.
    QCommandLineOption version{{QStringLiteral("V"), QStringLiteral("version")},
                               fromHelp(kVersionOptionDescription)};
    QCommandLineOption server{{QStringLiteral("s"), QStringLiteral("server")},
                              fromHelp(helpServerDescription(
                                  "fill in", "an IPv4 address or a host name (looked up as IPv4)")),
                              QStringLiteral("HOST[:PORT]")};
    QCommandLineOption start{QStringLiteral("start"),
                             QStringLiteral("start the client at once, as the Start button does")};
    QCommandLineOption data{
        QStringLiteral("data"),
        QStringLiteral("tick the \"Request data\" boxes of these slots: the boxes' labels 1 to 4 "
                       "(box 1 is the protocol's slot 0) separated by commas, \"all\" or "
                       "\"none\" (default none)"),
        QStringLiteral("SLOTS")};
    QCommandLineOption info{
        QStringLiteral("info"),
        QStringLiteral("tick the \"Refresh infos\" boxes of these slots only, in the same form "
                       "(default all)"),
        QStringLiteral("SLOTS")};
    QCommandLineOption record{
        QStringLiteral("record"),
        QStringLiteral("record every datagram sent or received, accepted or discarded, to a pcap "
                       "capture (created or truncated); when the window closes, how many were "
                       "recorded and not recorded is printed on standard error, and a capture "
                       "whose writes failed ends the program with exit status 4"),
        QStringLiteral("FILE")};

    // In the order of the help.
    std::array<const QCommandLineOption*, 7> all() const {
        return {&help, &version, &server, &start, &data, &info, &record};
    }

    void addTo(QCommandLineParser& parser) const {
        parser.setApplicationDescription(
            QStringLiteral("Test a NEM server: each slot's live report, 3D preview and touchpad "
                           "contacts."));
        // One dash and a word is one option, as Qt's own are (-style, -session): read as a
        // bundle of short ones, -style would be -s with the value "tyle".
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        for (const QCommandLineOption* option : all())
            parser.addOption(*option);
    }
};

// The option's entry in the help's two columns: a one-letter name is the short one.
std::string helpEntryOf(const QCommandLineOption& option) {
    std::string shortName;
    std::string longName;
    for (const QString& name : option.names())
        (name.size() == 1 ? shortName : longName) = name.toStdString();
    return helpEntry(helpOptionNames(shortName, longName, option.valueName().toStdString()),
                     option.description().toStdString());
}

// "1,3" flags slots 0 and 2; "all" and "none" flag every slot or none. Repeated numbers are
// allowed; anything else gives nothing.
std::optional<VarnelCommandLine::SlotFlags> parseSlotList(const QString& text) {
    VarnelCommandLine::SlotFlags flags{};
    if (text == QLatin1String("none"))
        return flags;
    if (text == QLatin1String("all")) {
        flags.fill(true);
        return flags;
    }
    for (const QString& item : text.split(QLatin1Char(','))) {
        bool isNumber = false;
        const int number = item.toInt(&isNumber);
        // toInt takes surrounding spaces and a sign; a slot number is a single digit.
        if (!isNumber || item.size() != 1 || number < 1 || number > slotCount)
            return std::nullopt;
        flags[static_cast<std::size_t>(number - 1)] = true;
    }
    return flags;
}

// Every value of a repeatable slot option, joined: "--data 1 --data 3" ticks both.
std::optional<VarnelCommandLine::SlotFlags>
slotOption(const QCommandLineParser& parser, const QCommandLineOption& option, QString* error) {
    if (!parser.isSet(option))
        return std::nullopt;
    VarnelCommandLine::SlotFlags joined{};
    for (const QString& value : parser.values(option)) {
        const auto flags = parseSlotList(value);
        if (!flags) {
            *error = QStringLiteral("invalid slot list '%1' for --%2: expected slot numbers 1 to "
                                    "4 separated by commas (e.g. 1,3), \"all\" or \"none\"")
                         .arg(value, option.names().constLast());
            return std::nullopt;
        }
        for (std::size_t slot = 0; slot < joined.size(); ++slot)
            joined[slot] = joined[slot] || (*flags)[slot];
    }
    return joined;
}

// "HOST" or "HOST:PORT": the address control holds IPv4 only, so a host name is looked up as
// IPv4 here; the port follows the rules of the window's own field.
void parseServer(const QString& text, const HostLookup& lookup, VarnelCommandLine* options) {
    if (text.startsWith(QLatin1Char('[')) || text.count(QLatin1Char(':')) > 1) {
        options->error = QStringLiteral("invalid server '%1': an IPv6 address cannot be filled "
                                        "in; the address control holds IPv4 only")
                             .arg(text);
        return;
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString hostText = colon < 0 ? text : text.left(colon);
    auto resolved =
        hostText.isEmpty()
            ? std::variant<ResolvedHost, std::string>(std::string("no address before the port"))
            : resolveHost(hostText.toStdString(), AddressFamily::Ipv4Only, lookup);
    if (const auto* found = std::get_if<ResolvedHost>(&resolved)) {
        if (std::string why = notOneHostReason(found->address); !why.empty())
            resolved = std::move(why);
    }
    if (const auto* why = std::get_if<std::string>(&resolved)) {
        options->error = QStringLiteral("invalid server '%1': %2; expected an IPv4 address such "
                                        "as 192.168.1.20 or a host name, optionally followed "
                                        "by :PORT")
                             .arg(text, QString::fromStdString(*why));
        return;
    }
    const ResolvedHost& found = std::get<ResolvedHost>(resolved);
    options->serverAddress = found.address.to_v4().to_uint();
    if (!found.note.empty())
        options->notes.append(QString::fromStdString(found.note));
    if (colon < 0)
        return;
    const QString portText = text.mid(colon + 1);
    std::uint16_t port = 0;
    if (!parsePortNumber(portText.toStdString().c_str(), &port)) {
        options->error =
            QStringLiteral("invalid port '%1' in server '%2': expected a number from 1 to 65535")
                .arg(portText, text);
        return;
    }
    options->serverPort = port;
}

// The first option given an empty value, refused as every program refuses one.
QString emptyValueError(const QCommandLineParser& parser, const DeclaredOptions& declared) {
    for (const QCommandLineOption* option : declared.all()) {
        if (option->valueName().isEmpty() || !parser.isSet(*option))
            continue;
        if (parser.values(*option).contains(QString()))
            return QStringLiteral("--%1: %2")
                .arg(option->names().constLast(),
                     QString::fromStdString(emptyValueReason(option->valueName().toStdString())));
    }
    return {};
}

} // namespace

VarnelCommandLine VarnelCommandLine::parse(const QStringList& arguments, const HostLookup& lookup) {
    VarnelCommandLine result = parseArguments(arguments, lookup);
    if (!result.error.isEmpty()) {
        std::vector<std::string> echoed;
        for (qsizetype i = 1; i < arguments.size(); ++i)
            echoed.push_back(arguments[i].toStdString());
        result.error = QString::fromStdString(cutEchoedValues(result.error.toStdString(), echoed));
    }
    return result;
}

VarnelCommandLine VarnelCommandLine::parseArguments(const QStringList& arguments,
                                                    const HostLookup& lookup) {
    VarnelCommandLine result;
    const DeclaredOptions declared;
    QCommandLineParser parser;
    declared.addTo(parser);
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        result.unknownOptions = !parser.unknownOptionNames().isEmpty();
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error = QStringLiteral("unexpected argument '%1'")
                           .arg(parser.positionalArguments().constFirst());
        return result;
    }
    result.error = emptyValueError(parser, declared);
    if (!result.error.isEmpty())
        return result;
    result.help = parser.isSet(declared.help);
    result.version = parser.isSet(declared.version);
    result.start = parser.isSet(declared.start);
    if (parser.isSet(declared.server))
        parseServer(parser.value(declared.server), lookup, &result);
    if (result.error.isEmpty())
        result.dataSlots = slotOption(parser, declared.data, &result.error);
    if (result.error.isEmpty())
        result.infoSlots = slotOption(parser, declared.info, &result.error);
    if (result.error.isEmpty() && parser.isSet(declared.record))
        result.recordPath = parser.value(declared.record);
    return result;
}

QString VarnelCommandLine::helpText() {
    const DeclaredOptions declared;
    QCommandLineParser parser;
    declared.addTo(parser);
    // The program is named as it is installed, which is also what the manual page shows, not by
    // the path it was started from.
    std::string text = helpUsageLine("varnel") + '\n' +
                       parser.applicationDescription().toStdString() + "\n\nOptions:\n";
    for (const QCommandLineOption* option : declared.all())
        text += helpEntryOf(*option);
    return QString::fromStdString(text) +
           QStringLiteral("\nWithout options the window opens stopped, with the server "
                          "127.0.0.1:26760\nfilled in, every \"Refresh infos\" box ticked "
                          "and no \"Request data\" box ticked.\n"
                          "\nThe boxes are labelled 1 to 4; every other tool numbers the "
                          "slots 0 to 3, as\nthe protocol does (box 1 is slot 0).\n"
                          "\nThe protocol, byte by byte: docs/protocol.md\n(installed as "
                          "/usr/share/doc/nem-controller-test/protocol.md).\n");
}

QString VarnelCommandLine::versionText() {
    return QString::fromStdString(helpVersionLine("varnel"));
}

void VarnelCommandLine::applyTo(VarnelWindow& window) const {
    if (serverAddress)
        window.setServer(*serverAddress, serverPort);
    if (infoSlots)
        window.setInfoSlots(*infoSlots);
    if (dataSlots)
        window.setDataSlots(*dataSlots);
    if (start)
        window.onStartClicked();
}

} // namespace nem
