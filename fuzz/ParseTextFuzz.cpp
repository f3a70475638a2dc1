// The address and port texts come from the user: any NUL-terminated text must parse or refuse.
#include "PadClient.h"

#include <string>

using namespace nem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    (void)parseIpv4Address(text.c_str(), &address);
    if (parsePortNumber(text.c_str(), &port) && port == 0)
        __builtin_trap();
    return 0;
}
