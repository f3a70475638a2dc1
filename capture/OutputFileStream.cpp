#include "OutputFileStream.h"

#include <string_view>

namespace nem {

OutputFileStream::OutputFileStream(OutputFile& file) : std::ostream(nullptr), buffer(file) {
    rdbuf(&buffer);
}

std::streamsize OutputFileStream::Buffer::xsputn(const char* text, std::streamsize size) {
    return file.write(std::string_view(text, static_cast<std::size_t>(size))) ? size : 0;
}

OutputFileStream::Buffer::int_type OutputFileStream::Buffer::overflow(int_type character) {
    if (traits_type::eq_int_type(character, traits_type::eof()))
        return traits_type::not_eof(character);
    const char c = traits_type::to_char_type(character);
    return file.write(std::string_view(&c, 1)) ? character : traits_type::eof();
}

int OutputFileStream::Buffer::sync() {
    return file.flush() ? 0 : -1;
}

} // namespace nem
