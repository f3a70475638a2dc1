#pragma once
// The platform's message text for a result code: our own texts for the Win32 error numbers (also
// in their COM form 0x8007xxxx) and the common COM codes, standing in for the system's message
// table, which Linux does not have.

#include <optional>
#include <string>

namespace nem {

// The message for the code, or nothing when the platform has no text for it.
std::optional<std::wstring> systemMessageText(int code);

} // namespace nem
