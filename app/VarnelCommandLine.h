#pragma once
// varnel's command line, read with Qt's parser: the server to fill in, whether to start at once,
// which slots' boxes to tick and where to record the traffic. Every option is declared in one
// place, VarnelCommandLine.cpp; parsing touches no window, so it can run before the application
// object exists.

#include "HostAddress.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace nem {

class VarnelWindow;

struct VarnelCommandLine {
    using SlotFlags = std::array<bool, 4>; // index = slot 0..3, shown as boxes 1..4

    std::optional<std::uint32_t> serverAddress; // host order; none keeps the form's 127.0.0.1
    std::optional<std::uint16_t> serverPort;    // none keeps the form's 26760
    bool start = false;                         // press Start once the form is filled
    std::optional<SlotFlags> dataSlots;         // "Request data" boxes; none keeps them unticked
    std::optional<SlotFlags> infoSlots;         // "Refresh infos" boxes; none keeps all ticked
    QString recordPath; // pcap capture of every datagram sent or received; empty: none
    bool help = false;
    bool version = false;
    QString error; // not empty when the arguments are not valid; says what is wrong
    // Lines for standard error, e.g. which of a host name's addresses is filled in.
    QStringList notes;
    // The arguments hold options this parser does not know. Qt's application object takes its
    // own (-platform, -style, ...) out of the list, so such an error is final only for a list
    // that the application object has already seen.
    bool unknownOptions = false;

    // Reads arguments[1..]; arguments[0] is the program. Host names are looked up by `lookup`.
    static VarnelCommandLine parse(const QStringList& arguments,
                                   const HostLookup& lookup = lookUpHostInSystem);
    // The text --help prints, in the programs' common layout (HelpLayout.h).
    static QString helpText();
    // The line --version prints, without its line break.
    static QString versionText();

    // Fills the window's form as a user would: address and port, the ticked boxes (the client
    // hears of each at once), then Start. Options not given leave the form as it was built. The
    // recording is the program's to open and close, not the form's: it is not applied here.
    void applyTo(VarnelWindow& window) const;

private:
    static VarnelCommandLine parseArguments(const QStringList& arguments, const HostLookup& lookup);
};

} // namespace nem
