#pragma once
// The client side of the NEM protocol: one UDP socket, one I/O thread, two one-second request
// cycles, and callbacks that hand accepted records to the owner.
//
// Threading: every public operation is called from one owner thread and only posts work to the
// I/O thread (start and stop also launch and join it). All engine state lives on the I/O thread;
// only linkStatistics may be called from any thread.

#include "DatagramObserver.h"
#include "LinkStatistics.h"
#include "Messages.h"
#include "PadRecords.h"

#include <array>
#include <cstdint>
#include <memory>
#include <thread>

namespace nem {

using PortInfoCallback = void (*)(void* userData, const PadPortInfo* portInfo);
using PadDataCallback = void (*)(void* userData, const PadReportData* padData);

class PadClient {
public:
    PadClient();
    ~PadClient(); // stops, then discards handlers still queued
    PadClient(const PadClient&) = delete;
    PadClient& operator=(const PadClient&) = delete;

    // Stores where accepted records go; null callbacks suppress that kind of delivery.
    void setCallbacks(void* userData, PortInfoCallback portInfoCallback,
                      PadDataCallback padDataCallback);
    // Slots listed in the port-information request; restarts that cycle.
    void setPortInfoSlots(bool slot0, bool slot1, bool slot2, bool slot3);
    // Slots whose data is requested and accepted; restarts the pad-data cycle.
    void setPadDataSlots(bool slot0, bool slot1, bool slot2, bool slot3);
    // Requests data by controller MAC (6 bytes, read at once); restarts the pad-data cycle.
    void addMacAddress(const std::uint8_t* mac);
    // Stops requesting that MAC from the next cycle on.
    void removeMacAddress(const std::uint8_t* mac);
    void clearMacAddresses();
    // Shows every datagram sent or received to `observer` (not owned; null removes it). It is
    // called on the I/O thread, so it must stay valid until the next stop or destruction returns.
    void setDatagramObserver(DatagramObserver* observer);
    // The receive buffer the socket asks for from the next start, in bytes: kReceiveBufferBytes
    // unless set; 0 keeps the system's default (to measure what that default costs).
    void setReceiveBufferBytes(std::uint32_t bytes);

    // Stops any run, then starts against address (host order, first octet most significant).
    void start(std::uint32_t address, std::uint16_t port);
    // The same against an IPv6 address (16 bytes, network order), from an IPv6 socket. The
    // datagram tap carries IPv4 addresses only: it sees 0 for both ends of such a run.
    void startIpv6(const std::array<std::uint8_t, 16>& address, std::uint16_t port);
    // Ends the run and joins the I/O thread; no callback is made after it returns.
    void stop();
    // The current run's link statistics (all zeros again at each start); from any thread.
    LinkSnapshot linkStatistics() const;
    // Inside the pad-data callback only (on the I/O thread): the arrival time of the report being
    // delivered, microseconds on the arrival clock of the link statistics (linkClockNow).
    std::int64_t deliveredArrival() const;

private:
    void stopAndReset();   // ends any run; zeroes the statistics while no I/O thread runs
    void launchIoThread(); // runs the work posted so far and all that follows
    struct Engine;
    std::unique_ptr<Engine>
        engine; // the I/O service and the state that only the I/O thread touches
    std::thread ioThread;
};

// Dotted-decimal IPv4 text to a host-order address; false for null or invalid text.
bool parseIpv4Address(const char* text, std::uint32_t* out);
// Port text (decimal, or hexadecimal after 0x) to 1..65535; false otherwise.
bool parsePortNumber(const char* text, std::uint16_t* out);

} // namespace nem
