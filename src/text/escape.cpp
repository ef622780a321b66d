/*
 * Rewrites text for a terminal, JSON or HTML, byte by byte, replacing what the target can't hold
 * as it is. The terminal form leaves invalid UTF-8 alone, whereas the JSON and HTML forms also
 * repair it. The functions keep no state between calls.
 */
#include "text/escape.h"

#include "text/utf8.h"

namespace dialmeter {

std::string shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (is_control(c)) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const auto b = static_cast<unsigned char>(c);
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string cut(std::string_view text, std::size_t limit) {
    // `end` is in bytes while `limit` is in characters. The dots come on top of the limit:
    // "abcdef" cut at 4 gives "abcd...", seven characters.
    const std::size_t end = utf8::prefix(text, limit);
    return end < text.size() ? std::string(text.substr(0, end)) + "..." : std::string(text);
}

}  // namespace dialmeter

namespace dialmeter {

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    std::size_t run = 0;  // the start of the bytes copied as they are
    // Bytes that need no change are not copied one at a time: `run` marks where they began, and
    // flush appends text[run, i) in one go before an escape and at the end.
    auto flush = [&](std::size_t i) { out.append(text.substr(run, i - run)); };
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            ++i;
            continue;
        }
        if (b >= 0x80) {
            std::size_t len = 0;
            utf8::decode(text, i, len);
            if (len > 0) {
                // A valid character joins the current run whole; `run` must not move here or its
                // bytes would be lost.
                i += len;
                continue;
            }
            flush(i);
            utf8::append(out, 0xFFFD);
        } else {
            flush(i);
            switch (b) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default: {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += kHex[b >> 4];
                    out += kHex[b & 0xF];
                }
            }
        }
        // Both the replaced bad byte and the escaped character are one byte long, so the next run
        // starts right after it.
        run = ++i;
    }
    flush(text.size());
    out += '"';
}

std::string json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

std::string html_text(std::string_view text) {
    // Repaired first, so the loop can go by bytes: those of a multi-byte character are 0x80 or
    // above and match no case, nor is_control.
    const std::string valid = utf8::valid(text);
    std::string out;
    out.reserve(valid.size());
    for (char c : valid) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                if (is_control(c)) {
                    const auto b = static_cast<unsigned char>(c);
                    // ESC, 0x1B, becomes 0x2400 + 0x1B = U+241B. DEL needs its own value, as its
                    // picture does not follow that sum.
                    utf8::append(out, b == 0x7F ? char32_t{0x2421} : char32_t{0x2400} + b);
                } else {
                    out += c;
                }
        }
    }
    return out;
}

}  // namespace dialmeter
