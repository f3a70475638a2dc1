/*
 * Translates numeric result codes into symbolic names and descriptions by binary search in a table
 * fixed at compile time. The entries are written down in topical groups, then copied and sorted by
 * signed code during compilation, and a static assertion rejects duplicates. Both text functions
 * go through the same find helper and fall back to a fixed text when it returns null. Nothing is
 * modified at run time, so calls need no set-up and no particular order.
 */
#include "ResultCodes.h"

#include <algorithm>
#include <array>

namespace nem {

namespace {

// Direct3D and DirectDraw share facility 0x876; codes are 0x88760000 + number.
constexpr std::int32_t d3dError(std::uint32_t number) {
    // The addition is done unsigned because the result has its top bit set and would overflow a
    // signed integer. The cast then keeps the bit pattern: number 2152 is 0x868, giving
    // 0x88760868, a negative value.
    return static_cast<std::int32_t>(0x88760000u + number);
}
// Same facility as d3dError but with the top bit clear, which marks success in an HRESULT. These
// values are therefore positive: number 2168 is 0x878 and gives 0x08760878.
constexpr std::int32_t d3dStatus(std::uint32_t number) {
    return static_cast<std::int32_t>(0x08760000u + number);
}
// A Win32 error number in its COM form.
constexpr std::int32_t win32Result(std::uint32_t number) {
    // Number 5 becomes 0x80070005, which is -2147024891 as a signed value. The plain number 5 is a
    // separate key in the table, so the two forms can carry different names.
    return static_cast<std::int32_t>(0x80070000u + number);
}
// Turns a code written as an unsigned hexadecimal literal into the signed value with the same
// bits. The explicit cast is needed because a literal such as 0x80004001 does not fit
// std::int32_t, and brace initialisation of an entry would reject the implicit narrowing.
constexpr std::int32_t image(std::uint32_t value) {
    return static_cast<std::int32_t>(value);
}

// The source list, grouped for reading; its order has no effect on lookups, so a new entry can go
// into whichever group suits it. Each code may occur only once across all groups. A number listed
// in plain form is not found by its COM form unless that form has an entry too: 2 is
// ERROR_FILE_NOT_FOUND, while 0x80070002 is not listed and yields "Unknown".
constexpr ResultCodeEntry unsortedEntries[] = {
    // Success and COM codes.
    {0x00000000, L"S_OK", L"The function completed successfully"},
    {0x00000001, L"S_FALSE", L"Call successful, but returned FALSE"},
    {image(0x80004001), L"E_NOTIMPL", L"The function called is not supported at this time"},
    {image(0x80004002), L"E_NOINTERFACE", L"The requested COM interface is not available"},
    {image(0x80004003), L"E_POINTER", L"An invalid pointer was passed"},
    {image(0x80004004), L"E_ABORT", L"The operation was aborted"},
    {image(0x80004005), L"E_FAIL", L"An undetermined error occurred"},
    {image(0x8000FFFF), L"E_UNEXPECTED", L"A catastrophic failure occurred"},
    {image(0x8000000A), L"E_PENDING",
     L"The data necessary to complete the operation is not yet "
     L"available"},
    {image(0x8000000B), L"E_BOUNDS",
     L"The operation attempted to access data outside the valid "
     L"range"},
    {image(0x80010106), L"RPC_E_CHANGED_MODE",
     L"The COM threading model cannot be changed after it has been set"},
    {image(0x8001010E), L"RPC_E_WRONG_THREAD",
     L"The object was called from a thread other than the one it belongs to"},
    {image(0x80040110), L"CLASS_E_NOAGGREGATION", L"The class does not support aggregation"},
    {image(0x80040111), L"CLASS_E_CLASSNOTAVAILABLE",
     L"The class factory cannot supply the requested class"},
    {image(0x80040154), L"REGDB_E_CLASSNOTREG", L"The class is not registered"},
    {image(0x800401F0), L"CO_E_NOTINITIALIZED", L"The COM library has not been initialized"},
    {image(0x800401F1), L"CO_E_ALREADYINITIALIZED", L"The COM library is already initialized"},
    {win32Result(5), L"E_ACCESSDENIED", L"Access is denied"},
    {win32Result(6), L"E_HANDLE", L"An invalid handle was passed"},
    {win32Result(14), L"E_OUTOFMEMORY", L"Ran out of memory"},
    {win32Result(87), L"E_INVALIDARG",
     L"An invalid parameter was passed to the returning function"},

    // Win32 error numbers. 0 and 1 are listed above under their COM names.
    {2, L"ERROR_FILE_NOT_FOUND", L"The file was not found"},
    {3, L"ERROR_PATH_NOT_FOUND", L"The path was not found"},
    {4, L"ERROR_TOO_MANY_OPEN_FILES", L"Too many files are open"},
    {5, L"ERROR_ACCESS_DENIED", L"Access is denied"},
    {6, L"ERROR_INVALID_HANDLE", L"The handle is invalid"},
    {7, L"ERROR_ARENA_TRASHED", L"The storage control blocks were destroyed"},
    {8, L"ERROR_NOT_ENOUGH_MEMORY", L"Not enough storage to process this command"},
    {9, L"ERROR_INVALID_BLOCK", L"The storage control block address is invalid"},
    {10, L"ERROR_BAD_ENVIRONMENT", L"The environment is incorrect"},
    {11, L"ERROR_BAD_FORMAT", L"A program with an incorrect format was loaded"},
    {12, L"ERROR_INVALID_ACCESS", L"The access code is invalid"},
    {13, L"ERROR_INVALID_DATA", L"The data is invalid"},
    {14, L"ERROR_OUTOFMEMORY", L"Not enough storage to complete this operation"},
    {15, L"ERROR_INVALID_DRIVE", L"The drive was not found"},
    {16, L"ERROR_CURRENT_DIRECTORY", L"The directory cannot be removed"},
    {17, L"ERROR_NOT_SAME_DEVICE", L"The file cannot be moved to a different disk drive"},
    {18, L"ERROR_NO_MORE_FILES", L"There are no more files"},
    {19, L"ERROR_WRITE_PROTECT", L"The media is write protected"},
    {20, L"ERROR_BAD_UNIT", L"The device was not found"},
    {21, L"ERROR_NOT_READY", L"The device is not ready"},
    {22, L"ERROR_BAD_COMMAND", L"The device does not recognize the command"},
    {23, L"ERROR_CRC", L"Data error (cyclic redundancy check)"},
    {24, L"ERROR_BAD_LENGTH", L"The command length is incorrect"},
    {25, L"ERROR_SEEK", L"The drive cannot locate the requested area"},
    {26, L"ERROR_NOT_DOS_DISK", L"The disk cannot be accessed"},
    {27, L"ERROR_SECTOR_NOT_FOUND", L"The drive cannot find the requested sector"},
    {28, L"ERROR_OUT_OF_PAPER", L"The printer is out of paper"},
    {29, L"ERROR_WRITE_FAULT", L"The device cannot be written to"},
    {30, L"ERROR_READ_FAULT", L"The device cannot be read from"},
    {31, L"ERROR_GEN_FAILURE", L"A device attached to the system is not functioning"},
    {32, L"ERROR_SHARING_VIOLATION", L"The file is being used by another process"},
    {33, L"ERROR_LOCK_VIOLATION", L"Part of the file is locked by another process"},
    {38, L"ERROR_HANDLE_EOF", L"The end of the file was reached"},
    {50, L"ERROR_NOT_SUPPORTED", L"The request is not supported"},
    {80, L"ERROR_FILE_EXISTS", L"The file exists"},
    {87, L"ERROR_INVALID_PARAMETER", L"The parameter is incorrect"},
    {109, L"ERROR_BROKEN_PIPE", L"The pipe has been ended"},
    {112, L"ERROR_DISK_FULL", L"There is not enough space on the disk"},
    {120, L"ERROR_CALL_NOT_IMPLEMENTED", L"This function is not supported on this system"},
    {122, L"ERROR_INSUFFICIENT_BUFFER", L"The data area passed to a system call is too small"},
    {123, L"ERROR_INVALID_NAME", L"The file, directory or volume name syntax is incorrect"},
    {126, L"ERROR_MOD_NOT_FOUND", L"The specified module was not found"},
    {127, L"ERROR_PROC_NOT_FOUND", L"The specified procedure was not found"},
    {170, L"ERROR_BUSY", L"The requested resource is in use"},
    {183, L"ERROR_ALREADY_EXISTS", L"The file already exists"},
    {206, L"ERROR_FILENAME_EXCED_RANGE", L"The file name or extension is too long"},
    {234, L"ERROR_MORE_DATA", L"More data is available"},
    {258, L"WAIT_TIMEOUT", L"The wait operation timed out"},
    {259, L"ERROR_NO_MORE_ITEMS", L"No more data is available"},
    {995, L"ERROR_OPERATION_ABORTED", L"The I/O operation was aborted"},
    {996, L"ERROR_IO_INCOMPLETE", L"The overlapped I/O event is not signaled"},
    {997, L"ERROR_IO_PENDING", L"Overlapped I/O operation is in progress"},
    {998, L"ERROR_NOACCESS", L"Invalid access to a memory location"},
    {1004, L"ERROR_INVALID_FLAGS", L"The flags are invalid"},
    {1114, L"ERROR_DLL_INIT_FAILED", L"A dynamic link library initialization routine failed"},
    {1167, L"ERROR_DEVICE_NOT_CONNECTED", L"The device is not connected"},
    {1168, L"ERROR_NOT_FOUND", L"Element not found"},
    {1223, L"ERROR_CANCELLED", L"The operation was cancelled by the user"},
    {1400, L"ERROR_INVALID_WINDOW_HANDLE", L"The window handle is invalid"},
    {1450, L"ERROR_NO_SYSTEM_RESOURCES", L"Insufficient system resources exist"},
    {1460, L"ERROR_TIMEOUT", L"The operation returned because the timeout period expired"},

    // Direct3D 9 status codes.
    {d3dStatus(2159), L"D3DOK_NOAUTOGEN",
     L"Mipmaps will not be generated automatically for this format"},
    {d3dStatus(2165), L"S_NOT_RESIDENT", L"The resource is not resident in memory"},
    {d3dStatus(2166), L"S_RESIDENT_IN_SHARED_MEMORY", L"The resource is resident in shared memory"},
    {d3dStatus(2167), L"S_PRESENT_MODE_CHANGED", L"The desktop display mode has changed"},
    {d3dStatus(2168), L"S_PRESENT_OCCLUDED", L"The presentation area is occluded"},

    // Direct3D 9 errors, with the DirectDraw codes they share.
    {d3dError(380), L"D3DERR_OUTOFVIDEOMEMORY", L"Out of video memory"},
    {d3dError(540), L"DDERR_WASSTILLDRAWING", L"Was still drawing"},
    {d3dError(2072), L"D3DERR_WRONGTEXTUREFORMAT", L"Wrong texture format"},
    {d3dError(2073), L"D3DERR_UNSUPPORTEDCOLOROPERATION", L"Unsupported color operation"},
    {d3dError(2074), L"D3DERR_UNSUPPORTEDCOLORARG", L"Unsupported color argument"},
    {d3dError(2075), L"D3DERR_UNSUPPORTEDALPHAOPERATION", L"Unsupported alpha operation"},
    {d3dError(2076), L"D3DERR_UNSUPPORTEDALPHAARG", L"Unsupported alpha argument"},
    {d3dError(2077), L"D3DERR_TOOMANYOPERATIONS", L"Too many operations"},
    {d3dError(2078), L"D3DERR_CONFLICTINGTEXTUREFILTER", L"Conflicting texture filter"},
    {d3dError(2079), L"D3DERR_UNSUPPORTEDFACTORVALUE", L"Unsupported factor value"},
    {d3dError(2081), L"D3DERR_CONFLICTINGRENDERSTATE", L"Conflicting render state"},
    {d3dError(2082), L"D3DERR_UNSUPPORTEDTEXTUREFILTER", L"Unsupported texture filter"},
    {d3dError(2086), L"D3DERR_CONFLICTINGTEXTUREPALETTE", L"Conflicting texture palette"},
    {d3dError(2087), L"D3DERR_DRIVERINTERNALERROR", L"Driver internal error"},
    {d3dError(2150), L"D3DERR_NOTFOUND", L"Not found"},
    {d3dError(2151), L"D3DERR_MOREDATA", L"More data"},
    {d3dError(2152), L"D3DERR_DEVICELOST", L"Device lost"},
    {d3dError(2153), L"D3DERR_DEVICENOTRESET", L"Device not reset"},
    {d3dError(2154), L"D3DERR_NOTAVAILABLE", L"Not available"},
    {d3dError(2155), L"D3DERR_INVALIDDEVICE", L"Invalid device"},
    {d3dError(2156), L"D3DERR_INVALIDCALL", L"Invalid call"},
    {d3dError(2157), L"D3DERR_DRIVERINVALIDCALL", L"Driver invalid call"},
    {d3dError(2160), L"D3DERR_DEVICEREMOVED", L"The hardware adapter has been removed"},
    {d3dError(2164), L"D3DERR_DEVICEHUNG", L"The device stopped responding and was reset"},
    {d3dError(2171), L"D3DERR_UNSUPPORTEDOVERLAY", L"The overlay is not supported"},
    {d3dError(2172), L"D3DERR_UNSUPPORTEDOVERLAYFORMAT", L"The overlay format is not supported"},
    {d3dError(2173), L"D3DERR_CANNOTPROTECTCONTENT", L"The content cannot be protected"},
    {d3dError(2174), L"D3DERR_UNSUPPORTEDCRYPTO", L"The cryptographic algorithm is not supported"},
    {d3dError(2180), L"D3DERR_PRESENT_STATISTICS_DISJOINT",
     L"The present statistics have no orderly sequence"},

    // D3DX 9 mesh and data codes.
    {d3dError(2900), L"D3DXERR_CANNOTMODIFYINDEXBUFFER", L"Index buffer cannot be modified"},
    {d3dError(2901), L"D3DXERR_INVALIDMESH", L"Invalid mesh"},
    {d3dError(2902), L"D3DXERR_CANNOTATTRSORT", L"Cannot sort by attribute"},
    {d3dError(2903), L"D3DXERR_SKINNINGNOTSUPPORTED", L"Skinning not supported"},
    {d3dError(2904), L"D3DXERR_TOOMANYINFLUENCES", L"Too many influences"},
    {d3dError(2905), L"D3DXERR_INVALIDDATA", L"Invalid data"},
    {d3dError(2906), L"D3DXERR_LOADEDMESHASNODATA", L"Loaded mesh has no data"},
    {d3dError(2907), L"D3DXERR_DUPLICATENAMEDFRAGMENT", L"Duplicate named fragment"},
    {d3dError(2908), L"D3DXERR_CANNOTREMOVELASTITEM", L"Cannot remove last item"},
};

// Taken from the list itself, so adding or removing an entry resizes the sorted array without
// further edits.
constexpr std::size_t entryCount = std::size(unsortedEntries);

// Runs during compilation, since its result initialises a constexpr variable; the program starts
// with the table already in order. This relies on std::copy and std::sort being constexpr, which
// needs C++20.
constexpr std::array<ResultCodeEntry, entryCount> sortedEntries() {
    std::array<ResultCodeEntry, entryCount> entries{};
    // Source and destination both hold entryCount elements, so each value-initialised element is
    // overwritten and no blank entry with code 0 and null texts remains.
    std::copy(std::begin(unsortedEntries), std::end(unsortedEntries), entries.begin());
    // The comparison is on signed values, so failure codes, being negative, come before S_OK. The
    // sequence starts with E_PENDING (0x8000000A), reaches 0 after the last failure code, and ends
    // with the Direct3D status codes around 0x0876xxxx. The search in find must use this same
    // ordering.
    std::sort(entries.begin(), entries.end(),
              [](const ResultCodeEntry& a, const ResultCodeEntry& b) { return a.code < b.code; });
    return entries;
}

// The table that lookups and resultCodeTable use. It has static storage duration, so pointers and
// spans into it stay valid for the whole run.
constexpr std::array<ResultCodeEntry, entryCount> entries = sortedEntries();

// Relies on the sorted order: equal codes are then neighbours, so comparing each entry with the
// one before it is enough to detect a repetition anywhere in the list.
constexpr bool codesAreDistinct() {
    // Starts at 1 because each step looks back at i - 1; a table of one entry would pass without a
    // comparison.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i - 1].code == entries[i].code) {
            return false;
        }
    }
    return true;
}
// With a repeated code, find would return only one of the entries, and since std::sort does not
// keep the order of equal elements, which one would be unspecified. Stopping the build keeps each
// lookup unambiguous and upholds the one-entry-per-code promise of resultCodeTable.
static_assert(codesAreDistinct(), "a result code is listed twice");

// Returns a pointer into the static table, or null when the code is not listed. The caller does
// not own the entry and must test for null before reading it.
const ResultCodeEntry* find(int code) {
    // Finds the first entry whose code is not less than the requested one, in logarithmic time.
    // That is only a candidate: asking for 34 stops at 38, the next listed code.
    const auto it = std::lower_bound(
        entries.begin(), entries.end(), code,
        [](const ResultCodeEntry& entry, int value) { return entry.code < value; });
    // The end test must come first, because a code above the largest entry, such as 0x7FFFFFFF,
    // leaves the iterator past the last element, where it may not be dereferenced. The equality
    // test then turns away near misses such as 38 for 34.
    return it != entries.end() && it->code == code ? &*it : nullptr;
}

} // namespace

// Does not return null, so the result can go straight into a message. The text is a string
// literal: it must not be freed and may be kept for as long as the program runs.
const wchar_t* errorCodeName(int code) {
    const ResultCodeEntry* entry = find(code);
    return entry != nullptr ? entry->name : L"Unknown";
}

// Gives the same "n/a" for two cases: a code that is not listed, and a listed entry whose
// description is null. A caller that has to tell them apart can look through resultCodeTable.
const wchar_t* errorCodeDescription(int code) {
    const ResultCodeEntry* entry = find(code);
    // The entry is tested before its description is read, since find returns null for an unlisted
    // code.
    return entry != nullptr && entry->description != nullptr ? entry->description : L"n/a";
}

// Hands out a read-only view of the static array without copying it. Callers that search it
// themselves have to compare codes as signed values; an unsigned comparison would expect 0 at the
// front and miss entries.
std::span<const ResultCodeEntry> resultCodeTable() {
    return entries;
}

} // namespace nem
