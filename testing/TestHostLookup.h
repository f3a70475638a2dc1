#pragma once
// A name lookup for the command-line tests: a fixed table of host names, so that no test asks the
// machine's resolver (and through it the network) about anything.

#include "HostAddress.h"

namespace nem {

// Looks names up in a table; only "localhost" goes to the system's resolver, which answers it
// from the machine's own hosts file. "no-such-host.invalid" and every name not listed are refused
// as the system refuses an unknown one; "many.test" has the 100 addresses 10.0.0.1 to 10.0.0.100;
// "dual.test" has 192.0.2.7, then 2001:db8::7 and 2001:db8::8; "v6.test" has 2001:db8::1 only;
// "group.test" is the multicast 239.1.2.3 and "blocked.test" 0.0.0.0, as a filtering resolver
// answers.
HostLookupResult lookUpTestHost(const std::string& host, AddressFamily family);

} // namespace nem
