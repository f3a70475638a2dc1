#include "SubscriptionTable.h"

#include <algorithm>

namespace nem {

SubscriptionTable::SubscriptionTable(Clock::duration lifetime_) : lifetime(lifetime_) {}

bool SubscriptionTable::subscribe(const Endpoint& endpoint, const ParsedRequest& request,
                                  Clock::time_point now, bool refresh) {
    // Keep only the part of the request that selects controllers, so that a refresh is
    // recognised whatever the unused fields carried.
    Subscription wanted{endpoint, request.mode, 0, {}, now + lifetime};
    if (request.mode == RequestMode::BySlot)
        wanted.slot = request.slotIndex;
    else if (request.mode == RequestMode::ByMac)
        wanted.mac = request.mac;

    for (Subscription& existing : subscriptions) {
        if (existing.endpoint == wanted.endpoint && existing.mode == wanted.mode &&
            existing.slot == wanted.slot && existing.mac == wanted.mac) {
            if (refresh)
                existing.expiry = wanted.expiry;
            return false;
        }
    }
    subscriptions.push_back(wanted);
    return true;
}

std::size_t SubscriptionTable::keepOnly(const Endpoint& endpoint) {
    return std::erase_if(subscriptions,
                         [&endpoint](const Subscription& s) { return s.endpoint != endpoint; });
}

std::size_t SubscriptionTable::forget(const Endpoint& endpoint) {
    return std::erase_if(subscriptions,
                         [&endpoint](const Subscription& s) { return s.endpoint == endpoint; });
}

std::vector<SubscriptionTable::Subscription> SubscriptionTable::expire(Clock::time_point now) {
    std::vector<Subscription> expired;
    // The exact opposite of the expiry test in counts: an entry expiring at 10 s is already over
    // at 10 s, so a caller waking right at earliestExpiry does remove it.
    const auto over = [now](const Subscription& s) { return s.expiry <= now; };
    // Copied out first, since the erase below destroys them.
    std::copy_if(subscriptions.begin(), subscriptions.end(), std::back_inserter(expired), over);
    std::erase_if(subscriptions, over);
    return expired;
}

bool SubscriptionTable::matches(const Subscription& subscription, std::uint8_t slot,
                                const MacAddress& mac) {
    switch (subscription.mode) {
    case RequestMode::AllControllers:
        return true;
    case RequestMode::BySlot:
        return subscription.slot == slot;
    case RequestMode::ByMac:
        return subscription.mac == mac;
    }
    return false;
}

bool SubscriptionTable::counts(const Subscription& subscription, std::uint8_t slot,
                               const MacAddress& mac, Clock::time_point now, Leniency leniency) {
    const bool leftOut = leniency.leaveOutOfAll && subscription.mode == RequestMode::AllControllers;
    // ignoreSelector outranks leaveOutOfAll: with both set, an all-controllers entry still counts.
    return (leniency.ignoreExpiry || subscription.expiry > now) &&
           (leniency.ignoreSelector || (!leftOut && matches(subscription, slot, mac)));
}

void SubscriptionTable::collectRecipients(std::uint8_t slot, const MacAddress& mac,
                                          Clock::time_point now, std::vector<Endpoint>& out,
                                          Leniency leniency) const {
    const auto firstNew = static_cast<std::ptrdiff_t>(out.size());
    for (const Subscription& subscription : subscriptions) {
        if (!counts(subscription, slot, mac, now, leniency))
            continue;
        // A sender asking for the same controller twice (by slot and by MAC) gets one copy.
        if (leniency.copyPerSubscription ||
            std::find(out.begin() + firstNew, out.end(), subscription.endpoint) == out.end())
            out.push_back(subscription.endpoint);
    }
}

bool SubscriptionTable::covers(std::uint8_t slot, const MacAddress& mac, Clock::time_point now,
                               Leniency leniency) const {
    return std::any_of(subscriptions.begin(), subscriptions.end(),
                       [&](const Subscription& s) { return counts(s, slot, mac, now, leniency); });
}

std::optional<SubscriptionTable::Clock::time_point> SubscriptionTable::earliestExpiry() const {
    if (subscriptions.empty())
        return std::nullopt;
    // The list is not empty here, so the result can be dereferenced. Entries already over take
    // part, so the time may lie in the past.
    return std::min_element(
               subscriptions.begin(), subscriptions.end(),
               [](const Subscription& a, const Subscription& b) { return a.expiry < b.expiry; })
        ->expiry;
}

} // namespace nem
