#pragma once
// Whether this build records and reads pcap captures. The Windows build leaves libpcap out: its
// recorder and reader then refuse every file, and the programs do not offer the options that
// need them.

namespace nem {

inline constexpr bool kPcapCaptures = NEM_PCAP_CAPTURES != 0;

// Why a build without captures refuses them, for the programs' error messages.
inline constexpr const char* kNoPcapReason =
    "this build has no pcap captures (libpcap is left out of the Windows build)";

} // namespace nem
