/*
 * Finds a message text for a result code in two constant tables, one for Win32 error numbers and
 * one for COM codes. systemMessageText first decides which table applies from the upper half of
 * the code, reducing the COM form of a Win32 error to its plain number, and then runs a binary
 * search through lookUp. Static assertions guard the ordering that this search depends on. An
 * unlisted code gives an empty optional and no substitute text.
 */
#include "SystemMessages.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace nem {

namespace {

struct MessageEntry {
    // Unsigned, so that COM codes can be written as plain hexadecimal literals; 0x80004005 would
    // not fit a signed 32-bit field.
    std::uint32_t code;
    const wchar_t* text;
};

// Win32 error numbers, sorted. Their COM form 0x8007xxxx finds the same text.
constexpr MessageEntry win32Messages[] = {
    {0, L"The operation completed successfully."},
    {1, L"Incorrect function."},
    {2, L"The system cannot find the file specified."},
    {3, L"The system cannot find the path specified."},
    {4, L"The system cannot open the file."},
    {5, L"Access is denied."},
    {6, L"The handle is invalid."},
    {8, L"Not enough memory resources are available to process this command."},
    {12, L"The access code is invalid."},
    {13, L"The data is invalid."},
    {14, L"Not enough memory resources are available to complete this operation."},
    {15, L"The system cannot find the drive specified."},
    {18, L"There are no more files."},
    {19, L"The media is write protected."},
    {21, L"The device is not ready."},
    {31, L"A device attached to the system is not functioning."},
    {32, L"The process cannot access the file because another process is using it."},
    {33, L"Another process has locked a portion of the file."},
    {38, L"Reached the end of the file."},
    {50, L"The request is not supported."},
    {80, L"The file exists."},
    {87, L"The parameter is incorrect."},
    {109, L"The pipe has been ended."},
    {112, L"There is not enough space on the disk."},
    {120, L"This function is not supported on this system."},
    {122, L"The data area passed to a system call is too small."},
    {123, L"The filename, directory name, or volume label syntax is incorrect."},
    {126, L"The specified module could not be found."},
    {127, L"The specified procedure could not be found."},
    {170, L"The requested resource is in use."},
    {183, L"Cannot create a file when that file already exists."},
    {234, L"More data is available."},
    {258, L"The wait operation timed out."},
    {259, L"No more data is available."},
    {995, L"The I/O operation has been aborted."},
    {997, L"Overlapped I/O operation is in progress."},
    {998, L"Invalid access to memory location."},
    {1168, L"Element not found."},
    {1223, L"The operation was canceled by the user."},
    {1400, L"Invalid window handle."},
    {1450, L"Insufficient system resources exist to complete the requested service."},
    {1460, L"This operation returned because the timeout period expired."},
};

// COM codes outside the Win32 range, sorted.
constexpr MessageEntry comMessages[] = {
    {0x8000000A, L"The data necessary to complete this operation is not yet available."},
    {0x8000000B, L"The operation attempted to access data outside the valid range."},
    {0x80004001, L"Not implemented."},
    {0x80004002, L"No such interface supported."},
    {0x80004003, L"Invalid pointer."},
    {0x80004004, L"Operation aborted."},
    {0x80004005, L"Unspecified error."},
    {0x8000FFFF, L"Catastrophic failure."},
    {0x80040110, L"Class does not support aggregation."},
    {0x80040154, L"Class not registered."},
    {0x800401F0, L"CoInitialize has not been called."},
};

// Searches the half-open range from begin to end, which must be sorted by ascending unsigned code.
// Returns the literal's pointer, or null when the code is missing.
const wchar_t* lookUp(const MessageEntry* begin, const MessageEntry* end, std::uint32_t code) {
    const MessageEntry* it =
        std::lower_bound(begin, end, code,
                         [](const MessageEntry& e, std::uint32_t value) { return e.code < value; });
    // The search stops at the first code not below the requested one, so an exact match must be
    // confirmed: 7 is not listed and stops at 8, which gives null.
    return it != end && it->code == code ? it->text : nullptr;
}

// An entry inserted out of order would make the binary search miss codes silently; this turns the
// mistake into a build error. Equal neighbours still pass, and lookUp would then return the first
// of them.
static_assert(std::is_sorted(std::begin(win32Messages), std::end(win32Messages),
                             [](const MessageEntry& a, const MessageEntry& b) {
                                 return a.code < b.code;
                             }));
static_assert(std::is_sorted(std::begin(comMessages), std::end(comMessages),
                             [](const MessageEntry& a, const MessageEntry& b) {
                                 return a.code < b.code;
                             }));

} // namespace

std::optional<std::wstring> systemMessageText(int code) {
    // Reinterprets the signed code as its 32-bit pattern, so that the masks and comparisons below
    // see 0x80070005 and not a negative number.
    const auto image = static_cast<std::uint32_t>(code);
    const bool win32Form = (image & 0xFFFF0000u) == 0x80070000u;
    // For 0x80070005 the upper half matches and the lower half gives 5, so the text is "Access is
    // denied.", the same as for plain 5.
    const std::uint32_t win32Number = win32Form ? (image & 0xFFFFu) : image;
    if (win32Form || image <= 0xFFFFu) {
        if (const wchar_t* text =
                lookUp(std::begin(win32Messages), std::end(win32Messages), win32Number)) {
            return std::wstring(text);
        }
        // A Win32 number without a text ends here. The COM table is not tried, as it holds no
        // codes of either Win32 form.
        return std::nullopt;
    }
    // Reached by codes above 0xFFFF whose upper half is not 0x8007. Direct3D codes such as
    // 0x88760868 come this way too and find no entry.
    if (const wchar_t* text = lookUp(std::begin(comMessages), std::end(comMessages), image)) {
        return std::wstring(text);
    }
    return std::nullopt;
}

} // namespace nem
