#include "NemSimulator.h"

#include "DatagramText.h"
#include "FaultInjector.h"
#include "Messages.h"
#include "ReplayPlayer.h"
#include "ReportGenerator.h"
#include "SubscriptionTable.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace nem {

namespace asio = boost::asio;
using udp = asio::ip::udp;
using Clock = std::chrono::steady_clock;

namespace {

// Large enough for any UDP datagram, so nothing arrives truncated.
constexpr std::size_t kReceiveBufferSize = 65536;

// A slot or a replay that falls further behind than this (a stalled machine) restarts its schedule
// from now instead of sending the missed reports in one burst.
constexpr Clock::duration kMaxLateness = std::chrono::milliseconds(250);

std::uint32_t drawServerId() {
    std::random_device device;
    return static_cast<std::uint32_t>(device());
}

std::uint64_t drawSeed() {
    std::random_device device;
    return (std::uint64_t{device()} << 32) | device();
}

std::uint64_t microsecondsOf(Clock::time_point t) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch());
    return static_cast<std::uint64_t>(us.count());
}

std::size_t slotIndex(std::uint8_t slot) {
    if (slot >= kSlotCount)
        throw std::out_of_range("slot " + std::to_string(slot) + " is not 0..3");
    return slot;
}

// The schedule divides by the rate, so a connected slot needs a sensible one.
void checkRate(const SlotConfig& config) {
    if (config.connected() && !(config.rateHz >= kMinRateHz && config.rateHz <= kMaxRateHz))
        throw std::invalid_argument("report rate " + std::to_string(config.rateHz) +
                                    " Hz is outside 1..2000 Hz");
}

// How long a subscription lives: the options' lifetime, or the short-expiry fault's.
Clock::duration subscriptionLifetimeOf(const SimulatorOptions& options) {
    Clock::duration lifetime = options.subscriptionLifetime;
    for (const FaultSpec& spec : options.faults)
        if (spec.kind == FaultKind::ShortExpiry)
            lifetime = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(spec.value));
    return lifetime;
}

} // namespace

// Everything the I/O thread owns. Built by start, destroyed by stop after the thread has ended.
struct NemSimulator::Engine {
    struct SlotStream {
        SlotStream(asio::io_context& io, std::uint8_t slot, const SlotConfig& config,
                   std::uint64_t seed, ReportModifier modifier_)
            : generator(slot, config, seed), timer(io), modifier(std::move(modifier_)) {}

        ReportGenerator generator;
        asio::steady_timer timer;
        ReportModifier modifier;
        std::optional<PadDataReplyMessage> heldBack; // a reordered report, sent after the next
        Clock::duration jitter{};                    // how late the next tick fires on purpose
        bool streaming = false;
        std::uint64_t generation = 0; // tells a stale tick from the current schedule's
        Clock::time_point origin;     // deadline of tick 0
        Clock::time_point started;    // when the stream last started, for stream-stop
        std::uint64_t tick = 0;       // index of the next report in the schedule
    };

    Engine(NemSimulator& owner_, const SlotConfigs& configs,
           const std::array<ReportModifier, kSlotCount>& modifiers)
        : owner(owner_), socket(io), secondSocket(io), receiveBuffer(kReceiveBufferSize),
          subscriptions(subscriptionLifetimeOf(owner_.options)), expiryTimer(io),
          log(owner_.options.log), observer(owner_.options.observer),
          faults(owner_.options.faults, owner_.seedValue),
          keepExpired(faults.activeAnywhere(FaultKind::IgnoreExpiry)) {
        for (std::uint8_t slot = 0; slot < kSlotCount; ++slot)
            streams[slot] = std::make_unique<SlotStream>(io, slot, configs[slot], owner_.seedValue,
                                                         modifiers[slot]);
        if (!owner_.options.replay.file.empty())
            replay = std::make_unique<ReplayPlayer>(
                io, owner_.options, *owner_.replaySource, subscriptions, kMaxLateness,
                [this](PadReportData& report, std::chrono::nanoseconds spacing,
                       Clock::time_point now) { return deliverReplayed(report, spacing, now); });
    }

    void open(const std::string& address, std::uint16_t port) {
        const udp::endpoint local(asio::ip::make_address(address), port);
        socket.open(local.protocol());
        socket.bind(local);
        if (faults.activeAnywhere(FaultKind::SecondSocket)) {
            secondSocket.open(local.protocol());
            secondSocket.bind(udp::endpoint(local.address(), 0));
        }
    }

    // --- receiving ---------------------------------------------------------------------------

    void armReceive() {
        socket.async_receive_from(asio::buffer(receiveBuffer), sender,
                                  [this](const boost::system::error_code& error,
                                         std::size_t byteCount) { onReceive(error, byteCount); });
    }

    void onReceive(const boost::system::error_code& error, std::size_t byteCount) {
        if (error == asio::error::operation_aborted || !socket.is_open())
            return;
        // A failed receive loses that datagram only; keep listening.
        if (!error)
            handleDatagram(byteCount);
        armReceive();
    }

    void handleDatagram(std::size_t byteCount) {
        if (silenced)
            return;
        std::optional<ParsedRequest> request = parseRequest(receiveBuffer.data(), byteCount);
        // A request of another protocol version may mean anything; it is not answered.
        if (request && readProtocolVersion(receiveBuffer.data()) != ProtocolVersion)
            request.reset();
        if (!request) {
            if (log)
                log("recv " + endpointText(sender) + ' ' +
                    describeInvalidRequest(receiveBuffer.data(), byteCount));
            if (faults.answerMalformed())
                sendPortInfo(0, " (fault: answer-malformed)");
            // A server that falls over on the request: nothing more is answered or sent.
            if (faults.activeAnywhere(FaultKind::SilentAfterMalformed)) {
                silenced = true;
                if (log)
                    log("silent from now on (fault: silent-after-malformed)");
            }
            if (observer)
                observer->onInvalidRequest();
            return;
        }
        if (request->type == MessageType::PortInfo)
            answerPortInfo(*request);
        else
            subscribe(*request);
        // Told once handled, so that whoever waits for it sees the effects as well.
        if (observer)
            observer->onRequest(*request);
    }

    void answerPortInfo(const ParsedRequest& request) {
        if (log)
            log("recv " + endpointText(sender) + ' ' + describeRequest(request));
        // A server that checks the slots listed but answers every slot it has.
        const bool listValid =
            std::all_of(request.slotList.begin(), request.slotList.begin() + request.portCount,
                        [](std::uint8_t slot) { return slot < kSlotCount; });
        if (faults.activeAnywhere(FaultKind::PortInfoAllSlots) && listValid) {
            for (std::uint8_t slot = 0; slot < kSlotCount; ++slot)
                sendPortInfo(slot, " (fault: port-info-all-slots)");
            return;
        }
        for (std::uint32_t i = 0; i < request.portCount; ++i) {
            const std::uint8_t slot = request.slotList[i];
            // There is nothing to tell about a slot this server does not have.
            if (slot >= kSlotCount && !faults.answerMalformed()) {
                if (log)
                    log("skip " + endpointText(sender) + " PortInfo for slot " +
                        std::to_string(slot));
                continue;
            }
            sendPortInfo(slot, slot >= kSlotCount ? " (fault: answer-malformed)" : "");
        }
    }

    // One port-information reply to the sender of the current request. A slot beyond the four
    // is only ever answered by fault, as an empty slot.
    void sendPortInfo(std::uint8_t slot, const char* logNote) {
        PadPortInfo info = slot >= kSlotCount ? portInfoOf(slot, SlotConfig{})
                           : replay           ? replay->portInfo(slot)
                                              : portInfoOf(slot, streams[slot]->generator.config());
        faults.alterPortInfo(slot, info);
        PortInfoReplyMessage reply = buildPortInfoReply(owner.serverIdValue, info);
        faults.alterReply(slot, reply.data(), false);
        send(socketFor(slot), reply.data(), reply.size(), sender);
        if (log)
            log("send " + endpointText(sender) + ' ' + describePortInfo(info) + logNote);
    }

    void subscribe(const ParsedRequest& request) {
        const Clock::time_point now = Clock::now();
        // A server that serves one client at a time: whoever asked last takes the stream.
        const std::size_t dropped =
            faults.activeAnywhere(FaultKind::OneClient) ? subscriptions.keepOnly(sender) : 0;
        // A server that keeps one subscription per client: the latest request replaces the rest.
        const std::size_t replaced =
            faults.activeAnywhere(FaultKind::OneSubscription) ? subscriptions.forget(sender) : 0;
        const bool added = subscriptions.subscribe(sender, request, now,
                                                   !faults.activeAnywhere(FaultKind::NoRefresh));
        if (observer)
            observer->onSubscriptionsChanged(subscriptions.size());
        if (log)
            log("recv " + endpointText(sender) + ' ' + describeRequest(request) +
                (added ? " (subscribed)" : " (refreshed)") +
                (dropped > 0 ? " (fault: one-client, " + std::to_string(dropped) +
                                   " other subscriptions dropped)"
                             : std::string()) +
                (replaced > 0 ? " (fault: one-subscription, " + std::to_string(replaced) +
                                    " earlier subscriptions replaced)"
                              : std::string()));
        if (request.mode == RequestMode::BySlot && request.slotIndex >= kSlotCount &&
            faults.answerMalformed())
            sendPortInfo(request.slotIndex, " (fault: answer-malformed)");
        armExpiry();
        if (replay) {
            replay->resume(now);
            return;
        }
        for (std::uint8_t slot = 0; slot < kSlotCount; ++slot)
            startStreamIfWanted(slot, now);
    }

    // --- subscriptions -----------------------------------------------------------------------

    void armExpiry() {
        // Expired subscriptions stay in the table for the slots that ignore expiry; the others
        // still stop at the expiry because recipients are chosen by it.
        if (expiryArmed || keepExpired)
            return;
        const auto earliest = subscriptions.earliestExpiry();
        if (!earliest)
            return;
        expiryArmed = true;
        expiryTimer.expires_at(*earliest);
        expiryTimer.async_wait([this](const boost::system::error_code& error) {
            expiryArmed = false;
            if (error == asio::error::operation_aborted)
                return;
            const auto expired = subscriptions.expire(Clock::now());
            if (observer)
                observer->onSubscriptionsChanged(subscriptions.size());
            if (log)
                for (const auto& s : expired)
                    log("expire " + endpointText(s.endpoint) + " subscription");
            armExpiry();
        });
    }

    // --- streaming ---------------------------------------------------------------------------

    void startStreamIfWanted(std::uint8_t slot, Clock::time_point now) {
        SlotStream& stream = *streams[slot];
        const SlotConfig& config = stream.generator.config();
        if (stream.streaming || !config.connected() ||
            !subscriptions.covers(slot, config.mac, now, leniencyOf(slot)))
            return;
        stream.streaming = true;
        stream.generator.restartGuide();
        ++stream.generation;
        stream.origin = now;
        stream.started = now;
        stream.tick = 0;
        armTick(slot);
    }

    // Deadlines are counted from the schedule's origin, not from the previous tick, so that
    // waking late now and then does not slow the stream down.
    static Clock::time_point deadlineOf(const SlotStream& stream, std::uint64_t tick) {
        const double periodNs = 1e9 / stream.generator.config().rateHz;
        const auto offset = std::llround(static_cast<double>(tick) * periodNs);
        return stream.origin +
               std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(offset));
    }

    SubscriptionTable::Leniency leniencyOf(std::uint8_t slot) const {
        return {faults.active(FaultKind::IgnoreExpiry, slot),
                faults.active(FaultKind::IgnoreSubscription, slot),
                faults.leftOutOfAll(slot, firstConnectedSlot()),
                faults.activeAnywhere(FaultKind::ReportPerSubscription)};
    }

    // Asked on every tick, so partial-all follows the slots as they are connected and removed.
    // A replay's slots are the recorded ones.
    std::optional<std::uint8_t> firstConnectedSlot() const {
        for (std::uint8_t slot = 0; slot < kSlotCount; ++slot)
            if (replay ? replay->portInfo(slot).slotState == SlotState::Connected
                       : streams[slot]->generator.config().connected())
                return slot;
        return std::nullopt;
    }

    void armTick(std::uint8_t slot) {
        streams[slot]->jitter = faults.jitterDelay(slot);
        waitForTick(slot);
    }

    void waitForTick(std::uint8_t slot) {
        SlotStream& stream = *streams[slot];
        stream.timer.expires_at(deadlineOf(stream, stream.tick) + stream.jitter);
        stream.timer.async_wait(
            [this, slot, generation = stream.generation](const boost::system::error_code& error) {
                if (error != asio::error::operation_aborted)
                    onTick(slot, generation);
            });
    }

    // Every report due by now goes out at once, so that a timer that wakes late delays reports
    // but does not thin the stream: under Wine on a busy machine a wake comes tens of
    // milliseconds late, and one report per wake would fall to a tenth of the rate.
    void onTick(std::uint8_t slot, std::uint64_t generation) {
        SlotStream& stream = *streams[slot];
        if (generation != stream.generation || !stream.streaming)
            return;
        do {
            if (!sendDueReport(slot))
                return;
            stream.jitter = faults.jitterDelay(slot);
        } while (Clock::now() >= deadlineOf(stream, stream.tick) + stream.jitter);
        waitForTick(slot);
    }

    // The report of the slot's current tick to every recipient; false when nobody listens any
    // more, which ends the stream.
    bool sendDueReport(std::uint8_t slot) {
        SlotStream& stream = *streams[slot];
        const Clock::time_point now = Clock::now();
        if (now - deadlineOf(stream, stream.tick) - stream.jitter > kMaxLateness) {
            stream.origin = now;
            stream.tick = 0;
        }
        const SlotConfig& config = stream.generator.config();
        recipients.clear();
        if (!silenced)
            subscriptions.collectRecipients(slot, config.mac, now, recipients, leniencyOf(slot));
        if (recipients.empty()) {
            // Nobody listens any more; the next subscription restarts the schedule.
            stream.streaming = false;
            stream.heldBack.reset();
            return false;
        }

        // A stream that has stopped keeps its schedule, sending nothing, until nobody listens.
        if (const auto stop = faults.valueOf(FaultKind::StreamStop, slot);
            stop && now - stream.started >= std::chrono::duration<double>(*stop)) {
            ++stream.tick;
            return true;
        }
        const Clock::time_point due = deadlineOf(stream, stream.tick);
        const Clock::time_point nextDue = deadlineOf(stream, stream.tick + 1);
        PadReportData report = stream.generator.next(microsecondsOf(due), microsecondsOf(nextDue));
        if (stream.modifier)
            stream.modifier(report);
        if (faults.any())
            sendFaulty(slot, report, microsecondsOf(nextDue) - microsecondsOf(due));
        else
            sendReport(slot, buildPadDataReply(owner.serverIdValue, report), report, "");
        ++stream.tick;
        return true;
    }

    // One report datagram to every recipient of the slot's current tick.
    void sendReport(std::uint8_t slot, const PadDataReplyMessage& reply,
                    const PadReportData& report, const char* logNote) {
        for (const udp::endpoint& recipient : recipients) {
            send(socketFor(slot), reply.data(), reply.size(), recipient);
            if (observer)
                observer->onReportSent(slot);
            if (log)
                log("send " + endpointText(recipient) + ' ' + describePadData(report) + logNote);
        }
    }

    // The report with the slot's faults. The dice are rolled in the same order on every report,
    // so a seeded run repeats.
    void sendFaulty(std::uint8_t slot, PadReportData& report, std::uint64_t periodUs) {
        SlotStream& stream = *streams[slot];
        faults.numberReport(slot, report, recipients.size());
        faults.alterReport(slot, report, periodUs);
        PadDataReplyMessage reply = buildPadDataReply(owner.serverIdValue, report);
        faults.alterReply(slot, reply.data(), true);
        const bool drop = faults.strikes(FaultKind::Drop, slot);
        const bool holdBack = faults.strikes(FaultKind::Reorder, slot);
        const bool duplicate = faults.strikes(FaultKind::Duplicate, slot);
        const bool unknownType = faults.strikes(FaultKind::UnknownType, slot);

        bool justHeld = false;
        if (drop) {
            if (log)
                log("skip " + describePadData(report) + " (fault: drop)");
        } else if (holdBack && !stream.heldBack) {
            stream.heldBack = reply;
            justHeld = true;
            if (log)
                log("hold " + describePadData(report) + " (fault: reorder)");
        } else {
            sendReport(slot, reply, report, "");
            if (duplicate)
                sendReport(slot, reply, report, " (fault: duplicate)");
        }
        // A report held back on the previous tick follows this one.
        if (stream.heldBack && !justHeld) {
            sendReport(slot, *stream.heldBack, recordOf(*stream.heldBack), " (fault: reorder)");
            stream.heldBack.reset();
        }
        if (unknownType) {
            const PadDataReplyMessage extra =
                FaultInjector::unknownTypeMessage(owner.serverIdValue, report);
            for (const udp::endpoint& recipient : recipients)
                send(socketFor(slot), extra.data(), extra.size(), recipient);
            if (log)
                log("send unknown type 0x100003 after " + describePadData(report) +
                    " (fault: unknown-type)");
        }
    }

    static PadReportData recordOf(const PadDataReplyMessage& reply) {
        PadReportData report;
        std::memcpy(&report, reply.data() + kRecordOffset, sizeof report);
        return report;
    }

    udp::socket& socketFor(std::uint8_t slot) {
        return slot < kSlotCount && faults.active(FaultKind::SecondSocket, slot) ? secondSocket
                                                                                 : socket;
    }

    // --- replaying a capture -----------------------------------------------------------------

    // A recorded report to whoever the subscriptions choose; false when nobody is chosen.
    bool deliverReplayed(PadReportData& report, std::chrono::nanoseconds spacing,
                         Clock::time_point now) {
        MacAddress mac;
        std::copy(std::begin(report.macAddress), std::end(report.macAddress), mac.begin());
        recipients.clear();
        if (silenced)
            return false;
        // The subscription faults bend the choice as for simulated reports; a slot beyond the
        // four is sent as recorded.
        subscriptions.collectRecipients(report.slot, mac, now, recipients,
                                        report.slot < kSlotCount ? leniencyOf(report.slot)
                                                                 : SubscriptionTable::Leniency{});
        if (recipients.empty())
            return false;
        sendReplayed(report, spacing);
        return true;
    }

    // A recorded report goes out as a simulated one would, modifier and faults included; one of
    // a slot beyond the four is sent as it was recorded.
    void sendReplayed(PadReportData& report, std::chrono::nanoseconds spacing) {
        const std::uint8_t slot = report.slot;
        if (slot >= kSlotCount) {
            const PadDataReplyMessage reply = buildPadDataReply(owner.serverIdValue, report);
            for (const udp::endpoint& recipient : recipients)
                send(socket, reply.data(), reply.size(), recipient);
            return;
        }
        if (streams[slot]->modifier)
            streams[slot]->modifier(report);
        const auto periodUs = static_cast<std::uint64_t>(std::max<std::int64_t>(
            0, std::chrono::duration_cast<std::chrono::microseconds>(spacing).count()));
        if (faults.any())
            sendFaulty(slot, report, periodUs);
        else
            sendReport(slot, buildPadDataReply(owner.serverIdValue, report), report, "");
    }

    void applySlotConfig(std::uint8_t slot, const SlotConfig& config) {
        SlotStream& stream = *streams[slot];
        stream.generator.setConfig(config);
        // The rate or the controller may have changed: drop the old schedule and start a new one
        // if anybody wants this controller.
        stream.timer.cancel();
        stream.streaming = false;
        stream.heldBack.reset();
        ++stream.generation;
        startStreamIfWanted(slot, Clock::now());
    }

    static void send(udp::socket& from, const std::uint8_t* data, std::size_t size,
                     const udp::endpoint& to) {
        // A failed send loses one datagram; the next report or request tries again.
        boost::system::error_code ignored;
        from.send_to(asio::buffer(data, size), to, 0, ignored);
    }

    NemSimulator& owner;
    asio::io_context io;
    udp::socket socket;
    udp::socket secondSocket; // open only for the second-socket fault
    std::vector<std::uint8_t> receiveBuffer;
    udp::endpoint sender;
    SubscriptionTable subscriptions;
    asio::steady_timer expiryTimer;
    bool expiryArmed = false;
    std::array<std::unique_ptr<SlotStream>, kSlotCount> streams;
    std::vector<udp::endpoint> recipients; // reused on every tick
    LogFunction log;
    SimulatorObserver* observer; // may be null
    FaultInjector faults;
    const bool keepExpired; // some slot ignores expiry, so nothing leaves the table
    bool silenced = false;  // silent-after-malformed struck: nothing more is answered or sent
    std::unique_ptr<ReplayPlayer> replay; // null unless a capture is replayed
};

NemSimulator::NemSimulator(SimulatorOptions options_)
    : options(std::move(options_)), serverIdValue(drawServerId()),
      seedValue(options.faultSeed ? *options.faultSeed : drawSeed()), slots(options.perSlot) {
    for (const SlotConfig& config : slots)
        checkRate(config);
    if (!options.replay.file.empty()) {
        // Opened once for every start: a pipe or a FIFO can be read only once.
        replaySource = std::make_unique<CaptureSource>(options.replay.file, CapturePasses::Several);
        const CaptureReplay replay(options.replay, *replaySource);
        replaySlots = replay.slotTable();
        replayReports = replay.reportCount();
        replaySkipped = replay.skippedCount();
        replayHeld = replaySource->heldSize();
    }
}

NemSimulator::~NemSimulator() {
    stop();
}

void NemSimulator::start() {
    std::lock_guard lock(controlMutex);
    if (engine)
        return;
    auto fresh = std::make_unique<Engine>(*this, slots, modifiers);
    fresh->open(options.bindAddress, options.port);
    boundPort = fresh->socket.local_endpoint().port();
    fresh->armReceive();
    Engine* running = fresh.get();
    engine = std::move(fresh);
    ioThread = std::thread([running] { running->io.run(); });
}

void NemSimulator::stop() {
    std::lock_guard lock(controlMutex);
    if (!engine)
        return;
    engine->io.stop();
    ioThread.join();
    engine.reset();
    boundPort = 0;
    if (options.observer)
        options.observer->onSubscriptionsChanged(0);
}

bool NemSimulator::running() const {
    std::lock_guard lock(controlMutex);
    return engine != nullptr;
}

std::uint16_t NemSimulator::localPort() const {
    std::lock_guard lock(controlMutex);
    return boundPort;
}

std::optional<ReplaySlotTable> NemSimulator::replaySlotTable() const {
    return replaySlots;
}

SlotConfig NemSimulator::slotConfig(std::uint8_t slot) const {
    std::lock_guard lock(controlMutex);
    return slots[slotIndex(slot)];
}

void NemSimulator::setSlotConfig(std::uint8_t slot, const SlotConfig& config) {
    checkRate(config);
    std::lock_guard lock(controlMutex);
    slots[slotIndex(slot)] = config;
    if (engine)
        asio::post(engine->io,
                   [e = engine.get(), slot, config] { e->applySlotConfig(slot, config); });
}

void NemSimulator::setReportModifier(std::uint8_t slot, ReportModifier modifier) {
    std::lock_guard lock(controlMutex);
    modifiers[slotIndex(slot)] = modifier;
    if (engine)
        asio::post(engine->io, [e = engine.get(), slot, m = std::move(modifier)]() mutable {
            e->streams[slot]->modifier = std::move(m);
        });
}

} // namespace nem
