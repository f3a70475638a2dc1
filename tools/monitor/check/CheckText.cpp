#include "CheckText.h"

#include <cstdio>

namespace nem {

CheckResult verdict(Verdict v, std::string reason) {
    return {{}, v, std::move(reason), {}, {}};
}

CheckResult verdict(Verdict v, std::string reason, std::string expected, std::string actual) {
    return {{}, v, std::move(reason), std::move(expected), std::move(actual)};
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string slotText(std::uint8_t slot) {
    return "slot " + std::to_string(slot);
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty())
            text += "; ";
        text += part;
    }
    return text;
}

} // namespace nem
