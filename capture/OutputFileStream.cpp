#include "OutputFileStream.h"

#include <string_view>

namespace nem {

OutputFileStream::OutputFileStream(OutputFile& file) : std::ostream(nullptr), buffer(file) {
    rdbuf(&buffer);
}

std::streamsize OutputFileStream::Buffer::xsputn(const char* text, std::streamsize size) {
    file.write(std::string_view(text, static_cast<std::size_t>(size)));
    return size;
}

OutputFileStream::Buffer::int_type OutputFileStream::Buffer::overflow(int_type character) {
    if (traits_type::eq_int_type(character, traits_type::eof()))
        return traits_type::not_eof(character);
    const char c = traits_type::to_char_type(character);
    file.write(std::string_view(&c, 1));
    return character;
}

int OutputFileStream::Buffer::sync() {
    file.flush();
    return 0;
}

} // namespace nem
