/*
 * Checks how result codes become text, from the bare code up to the message of a thrown exception.
 * Table-driven rows feed a code to the name and description lookups, and the table behind those
 * lookups is then walked entry by entry. Further rows build the two exception types and compare
 * their full text, which combines the code's description with an optional source and line. The
 * last tests cover which codes throw and which numbers have a system message.
 */
#include "D3D9Types.h"
#include "ErrorCodeException.h"
#include "ResultCodes.h"
#include "SystemMessages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace nem;

namespace {

// The code is unsigned because failure codes have the top bit set: 0x80004005 does not fit a
// 32-bit int, and brace initialisation rejects such a narrowing. The name becomes part of the
// test's name, so it must be unique within its suite and contain no spaces or punctuation.
struct CodeRow {
    const char* name;
    std::uint32_t code;
    const wchar_t* expectedName;
    const wchar_t* expectedDescription;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const CodeRow& row, std::ostream* os) {
    *os << row.name;
}

class ResultCodeLookup : public ::testing::TestWithParam<CodeRow> {};

TEST_P(ResultCodeLookup, GivesNameAndDescription) {
    const CodeRow& row = GetParam();
    // The cast keeps the bit pattern, so 0x80004005 becomes -2147467259, the signed form an
    // HRESULT has.
    const int code = static_cast<int>(row.code);
    // Wrapping one side in a wstring compares the characters; two plain pointers would compare
    // addresses.
    EXPECT_EQ(std::wstring(errorCodeName(code)), row.expectedName);
    EXPECT_EQ(std::wstring(errorCodeDescription(code)), row.expectedDescription);
}

INSTANTIATE_TEST_SUITE_P(
    TellingRows, ResultCodeLookup,
    ::testing::Values(
        CodeRow{"Success", 0x00000000, L"S_OK", L"The function completed successfully"},
        CodeRow{"False", 0x00000001, L"S_FALSE", L"Call successful, but returned FALSE"},
        CodeRow{"Fail", 0x80004005, L"E_FAIL", L"An undetermined error occurred"},
        CodeRow{"OutOfMemory", 0x8007000E, L"E_OUTOFMEMORY", L"Ran out of memory"},
        CodeRow{"InvalidArgument", 0x80070057, L"E_INVALIDARG",
                L"An invalid parameter was passed to the returning function"},
        CodeRow{"OutOfVideoMemory", 0x8876017C, L"D3DERR_OUTOFVIDEOMEMORY", L"Out of video memory"},
        CodeRow{"StillDrawingUnderItsDirectDrawName", 0x8876021C, L"DDERR_WASSTILLDRAWING",
                L"Was still drawing"},
        CodeRow{"DriverInternal", 0x88760827, L"D3DERR_DRIVERINTERNALERROR",
                L"Driver internal error"},
        CodeRow{"DeviceLost", 0x88760868, L"D3DERR_DEVICELOST", L"Device lost"},
        CodeRow{"DeviceNotReset", 0x88760869, L"D3DERR_DEVICENOTRESET", L"Device not reset"},
        CodeRow{"NotAvailable", 0x8876086A, L"D3DERR_NOTAVAILABLE", L"Not available"},
        CodeRow{"InvalidCall", 0x8876086C, L"D3DERR_INVALIDCALL", L"Invalid call"},
        CodeRow{"DriverInvalidCall", 0x8876086D, L"D3DERR_DRIVERINVALIDCALL",
                L"Driver invalid call"},
        CodeRow{"UnlistedGivesFallbacks", 0x12345678, L"Unknown", L"n/a"},
        CodeRow{"NeighbourOfListedCodeIsUnlisted", 0x8876086E, L"Unknown", L"n/a"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ResultCodeTable, IsSortedWithDistinctCodesAndNames) {
    const auto table = resultCodeTable();
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(table.empty());
    std::set<std::wstring> names;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i > 0) {
            // The strict comparison covers order and distinctness together, as equal codes in a
            // sorted table would be neighbours.
            EXPECT_LT(table[i - 1].code, table[i].code) << "entry " << i;
        }
        EXPECT_TRUE(names.insert(table[i].name).second) << "name listed twice at " << i;
        // Every listed code is found through the lookups, also far from the table's ends.
        EXPECT_EQ(errorCodeName(table[i].code), table[i].name);
    }
}

// Only the fallbacks are ruled out here; the exact texts are checked by the rows above, except for
// D3DERR_NOTFOUND, which has no row there.
TEST(ResultCodeTable, NamesEveryCodeTheLayerProduces) {
    for (HRESULT code :
         {D3D_OK, S_FALSE, E_FAIL, E_OUTOFMEMORY, E_INVALIDARG, D3DERR_OUTOFVIDEOMEMORY,
          D3DERR_WASSTILLDRAWING, D3DERR_DRIVERINTERNALERROR, D3DERR_NOTFOUND, D3DERR_DEVICELOST,
          D3DERR_DEVICENOTRESET, D3DERR_NOTAVAILABLE, D3DERR_INVALIDCALL,
          D3DERR_DRIVERINVALIDCALL}) {
        EXPECT_NE(std::wstring(errorCodeName(code)), L"Unknown") << std::hex << code;
        EXPECT_NE(std::wstring(errorCodeDescription(code)), L"n/a") << std::hex << code;
    }
}

// A null sourceFile leaves out the "thrown from" part and a sourceLine of -1 leaves out the
// bracketed number, each independently of the other. The directX flag picks the exception class,
// and with it where the description comes from.
struct TextRow {
    const char* name;
    bool directX;
    std::uint32_t code;
    const char* sourceFile;
    int sourceLine;
    const wchar_t* expected;
};

void PrintTo(const TextRow& row, std::ostream* os) {
    *os << row.name;
}

class FullText : public ::testing::TestWithParam<TextRow> {};

TEST_P(FullText, ComposesWhatCodeSourceAndLine) {
    const TextRow& row = GetParam();
    const int code = static_cast<int>(row.code);
    if (row.directX) {
        const DirectXErrorCodeException error(code, row.sourceFile, row.sourceLine,
                                              directXErrorWhat);
        EXPECT_EQ(error.fullText(), row.expected);
    } else {
        const ErrorCodeException error(code, row.sourceFile, row.sourceLine, "Plain");
        EXPECT_EQ(error.fullText(), row.expected);
    }
}

// The code 0x88760868 appears with both classes: the DirectX one names it D3DERR_DEVICELOST, while
// the plain one asks for a system message, finds none and prints <UNKNOWN>.
INSTANTIATE_TEST_SUITE_P(
    Texts, FullText,
    ::testing::Values(
        TextRow{"LostDeviceFromSurfaceScope", true, 0x88760868, "Direct3DRenderSurface::Error", -1,
                L"DirectXErrorCodeException(Error: D3DERR_DEVICELOST, Desc: Device lost) thrown "
                L"from Direct3DRenderSurface::Error"},
        TextRow{"UnitAndLine", true, 0x8876086C, "TriangleRenderWidget", 87,
                L"DirectXErrorCodeException(Error: D3DERR_INVALIDCALL, Desc: Invalid call) "
                L"thrown from TriangleRenderWidget(87)"},
        TextRow{"NoSourceButLine", true, 0x8876021C, nullptr, 12,
                L"DirectXErrorCodeException(Error: DDERR_WASSTILLDRAWING, Desc: Was still "
                L"drawing)(12)"},
        TextRow{"LineZeroIsShown", true, 0x80004005, "GlobalD3DDevice", 0,
                L"DirectXErrorCodeException(Error: E_FAIL, Desc: An undetermined error "
                L"occurred) thrown from GlobalD3DDevice(0)"},
        TextRow{"UnlistedCode", true, 0x00ABCDEF, nullptr, -1,
                L"DirectXErrorCodeException(Error: Unknown, Desc: n/a)"},
        TextRow{"PlainUsesSystemMessage", false, 0x80070002, "Unit", 3,
                L"Plain(The system cannot find the file specified.) thrown from Unit(3)"},
        TextRow{"PlainWithoutSystemMessage", false, 0x88760868, nullptr, -1, L"Plain(<UNKNOWN>)"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ErrorCodeExceptionTest, CopiesKeepFieldsAndTextAndCatchAsBase) {
    try {
        throwIfFailed(D3DERR_DEVICELOST, "GlobalD3DDevice", 42);
        FAIL() << "a failure must throw";
    } catch (const ErrorCodeException& caught) {
        const ErrorCodeException& copy = caught;
        EXPECT_EQ(copy.errorCode, D3DERR_DEVICELOST);
        EXPECT_STREQ(copy.sourceFile, "GlobalD3DDevice");
        EXPECT_EQ(copy.sourceLine, 42);
        EXPECT_STREQ(copy.what(), "DirectXErrorCodeException");
        // The virtual description is the DirectX one even through the base.
        EXPECT_EQ(copy.describeCode(), L"Error: D3DERR_DEVICELOST, Desc: Device lost");
    }
    EXPECT_NO_THROW(throwIfFailed(D3D_OK, "GlobalD3DDevice", 1));
    // S_FALSE is 1, and only negative HRESULTs count as failures, so a nonzero code alone must not
    // throw.
    EXPECT_NO_THROW(throwIfFailed(S_FALSE, "GlobalD3DDevice", 1));
}

// The COM form of a Win32 error has the failure bit, facility 7 and the number in the low 16 bits,
// so 5 becomes 0x80070005.
TEST(SystemMessagesTest, Win32NumberAndItsComFormShareTheText) {
    EXPECT_EQ(systemMessageText(5), systemMessageText(static_cast<int>(0x80070005u)));
    // Stops the test here if there is no text, since the next line dereferences the optional.
    ASSERT_TRUE(systemMessageText(87).has_value());
    EXPECT_EQ(*systemMessageText(87), L"The parameter is incorrect.");
    EXPECT_TRUE(systemMessageText(static_cast<int>(0x80004005u)).has_value());
    EXPECT_FALSE(systemMessageText(static_cast<int>(0x88760868u)).has_value());
    EXPECT_FALSE(systemMessageText(0x7FFF).has_value());
    // A Win32-looking low word in another facility is not a Win32 code.
    EXPECT_FALSE(systemMessageText(static_cast<int>(0x80080005u)).has_value());
}

} // namespace
