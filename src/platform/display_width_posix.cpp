#include "platform/display_width.h"

#include <algorithm>
#include <cwchar>
#include <locale.h>
#include <wchar.h>

namespace vexor {
namespace {

// As glibc's wcwidth says under a UTF-8 locale. That locale is used by the calling thread only
// and only during the call, so nothing else changes how it reads text.
locale_t Utf8Locale() {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return utf8;
}

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
    const locale_t utf8 = Utf8Locale();
    if (utf8 == nullptr) {
        // Without it, each code point counts one column.
        return static_cast<std::size_t>(std::count_if(
            text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    }
    const locale_t previous = uselocale(utf8);
    std::size_t width = 0;
    std::mbstate_t state{};
    for (std::size_t at = 0; at < text.size();) {
        wchar_t c = 0;
        const std::size_t length = std::mbrtowc(&c, text.data() + at, text.size() - at, &state);
        if (length == 0 || length > text.size() - at) {
            // Not valid UTF-8 (cannot happen after the wire conversion): one column a byte.
            state = std::mbstate_t{};
            ++width;
            ++at;
            continue;
        }
        const int columns = wcwidth(c);
        width += columns < 0 ? 1 : static_cast<std::size_t>(columns);
        at += length;
    }
    uselocale(previous);
    return width;
}

}  // namespace vexor
