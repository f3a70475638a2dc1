#pragma once
// Who asked for controller reports, for which controllers, and until when. A pad-data request
// subscribes its sender for one lifetime; the same sender repeating the same selector (all
// controllers, one slot or one MAC) refreshes that subscription instead of adding another.
// Not thread-safe: the simulator touches it on its I/O thread only.

#include "Messages.h"

#include <boost/asio/ip/udp.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace nem {

// How strictly a controller's recipients are chosen; the simulator's faults bend it.
struct SubscriptionLeniency {
    bool ignoreExpiry = false;        // subscriptions past their lifetime still count
    bool ignoreSelector = false;      // every subscription covers every controller
    bool leaveOutOfAll = false;       // all-controllers subscriptions do not cover this controller
    bool copyPerSubscription = false; // a sender gets one copy for each subscription it matches
};

class SubscriptionTable {
public:
    using Clock = std::chrono::steady_clock;
    using Endpoint = boost::asio::ip::udp::endpoint;

    struct Subscription {
        Endpoint endpoint;
        RequestMode mode;
        std::uint8_t slot; // BySlot only; 0 otherwise
        MacAddress mac;    // ByMac only; zero otherwise
        Clock::time_point expiry;
    };

    using Leniency = SubscriptionLeniency;

    explicit SubscriptionTable(Clock::duration lifetime);

    // Adds the subscription a pad-data request asks for, or refreshes the same one (unless told
    // not to, as a faulty server would not); true if new.
    bool subscribe(const Endpoint& endpoint, const ParsedRequest& request, Clock::time_point now,
                   bool refresh = true);
    // Forgets every subscription of any other endpoint; returns how many.
    std::size_t keepOnly(const Endpoint& endpoint);
    // Forgets every subscription of this endpoint; returns how many.
    std::size_t forget(const Endpoint& endpoint);
    // Forgets the subscriptions whose lifetime is over; returns those forgotten.
    std::vector<Subscription> expire(Clock::time_point now);
    // Appends to out every endpoint with a live subscription covering this controller, each once
    // (or once per such subscription, if the leniency says so).
    void collectRecipients(std::uint8_t slot, const MacAddress& mac, Clock::time_point now,
                           std::vector<Endpoint>& out, Leniency leniency = {}) const;
    // Whether any live subscription covers this controller.
    bool covers(std::uint8_t slot, const MacAddress& mac, Clock::time_point now,
                Leniency leniency = {}) const;
    // When the next subscription runs out, if there is one.
    std::optional<Clock::time_point> earliestExpiry() const;
    std::size_t size() const { return subscriptions.size(); }
    void clear() { subscriptions.clear(); }

private:
    static bool matches(const Subscription& subscription, std::uint8_t slot, const MacAddress& mac);
    static bool counts(const Subscription& subscription, std::uint8_t slot, const MacAddress& mac,
                       Clock::time_point now, Leniency leniency);

    Clock::duration lifetime;
    std::vector<Subscription> subscriptions;
};

} // namespace nem
