/*
 * Turns a failing result code into one wide-character line for display. The layout is fixed in
 * fullText, which calls the virtual describeCode for the first parentheses: the base class puts
 * the system's message there, DirectXErrorCodeException the code's name and description.
 */
#include "ErrorCodeException.h"

#include "ResultCodes.h"
#include "SystemMessages.h"

namespace nem {

namespace {

// Each byte becomes one wide character, so the texts stay byte-for-byte what was thrown.
std::wstring widen(const char* text) {
    std::wstring wide;
    for (const char* p = text; *p != '\0'; ++p) {
        // Going through unsigned char keeps bytes from 0x80 up in the range 128 to 255; where char
        // is signed, 0xE9 would otherwise be sign-extended.
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    }
    return wide;
}

} // namespace

ErrorCodeException::ErrorCodeException(int code, const char* sourceFile_, int sourceLine_,
                                       const std::string& what)
    : std::runtime_error(what), errorCode(code), sourceFile(sourceFile_), sourceLine(sourceLine_) {}

ErrorCodeException::~ErrorCodeException() = default;

std::wstring ErrorCodeException::describeCode() const {
    if (auto text = systemMessageText(errorCode)) {
        return *text;
    }
    return L"<UNKNOWN>";
}

std::wstring ErrorCodeException::fullText() const {
    std::wstring text = widen(what());
    text += L"(" + describeCode() + L")";
    if (sourceFile != nullptr) {
        text += L" thrown from " + widen(sourceFile);
    }
    if (sourceLine >= 0) {
        text += L"(" + std::to_wstring(sourceLine) + L")";
    }
    return text;
}

DirectXErrorCodeException::DirectXErrorCodeException(int code, const char* sourceFile_,
                                                     int sourceLine_, const std::string& what)
    : ErrorCodeException(code, sourceFile_, sourceLine_, what) {}

DirectXErrorCodeException::~DirectXErrorCodeException() = default;

std::wstring DirectXErrorCodeException::describeCode() const {
    return std::wstring(L"Error: ") + errorCodeName(errorCode) + L", Desc: " +
           errorCodeDescription(errorCode);
}

} // namespace nem
