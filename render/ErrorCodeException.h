#pragma once
// The rendering errors: a failing result code with the unit (or error scope) and line that raised
// it, composed into one text for the message box that ends the application.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace nem {

class ErrorCodeException : public std::runtime_error {
public:
    // sourceFile must outlive the exception (a string literal); it may be null. sourceLine < 0
    // means no line.
    ErrorCodeException(int code, const char* sourceFile, int sourceLine, const std::string& what);
    ~ErrorCodeException() override;

    // The operating system's message for the code, "<UNKNOWN>" when it has none.
    virtual std::wstring describeCode() const;

    // what() + "(" + describeCode() + ")" [+ " thrown from " + sourceFile] [+ "(" + line + ")"].
    std::wstring fullText() const;

    std::int32_t errorCode;  // the failing result code
    const char* sourceFile;  // raising unit or error scope; not owned, may be null
    std::int32_t sourceLine; // line of the failing check; -1 when there is none
};

class DirectXErrorCodeException : public ErrorCodeException {
public:
    DirectXErrorCodeException(int code, const char* sourceFile, int sourceLine,
                              const std::string& what);
    ~DirectXErrorCodeException() override;

    // "Error: " + the code's symbolic name + ", Desc: " + its description.
    std::wstring describeCode() const override;
};

// The what() text of every rendering error this program throws.
inline constexpr const char* directXErrorWhat = "DirectXErrorCodeException";

// Throws DirectXErrorCodeException when the result is a failure.
inline void throwIfFailed(std::int32_t result, const char* sourceFile, int sourceLine) {
    if (result < 0) {
        throw DirectXErrorCodeException(result, sourceFile, sourceLine, directXErrorWhat);
    }
}

} // namespace nem
