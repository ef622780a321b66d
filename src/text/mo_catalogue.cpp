/*
 * Checks the bytes of a compiled catalogue once, then looks texts up in them without copying.
 * MoCatalogue::read verifies the header, both string tables and the order of the originals; the
 * lookups rely on that and check no offset again. index_of searches the originals by halves, and
 * the translation stands at the same index in the other table. Plural forms are chosen by
 * PluralExpression, which evaluates the header's expression anew for each n. The catalogue keeps a
 * view of the caller's bytes, so they must outlive it and the pointers it returns.
 */
#include "text/mo_catalogue.h"

namespace dialmeter {
namespace {

constexpr std::uint32_t kMagic = 0x950412de;
// The magic as it reads when the file's byte order is big-endian: the bytes 95 04 12 DE read as
// little-endian give this value, DE 12 04 95 give kMagic.
constexpr std::uint32_t kMagicSwapped = 0xde120495;

// Checks no bounds itself: the caller makes sure that four bytes stand at `at`.
std::uint32_t read_word(std::span<const unsigned char> bytes, std::size_t at, bool swapped) {
    const std::uint32_t b0 = bytes[at], b1 = bytes[at + 1], b2 = bytes[at + 2], b3 = bytes[at + 3];
    // The file's own order is the machine's that made it; "swapped" is the other one.
    const std::uint32_t little = b0 | b1 << 8 | b2 << 16 | b3 << 24;
    const std::uint32_t big = b3 | b2 << 8 | b1 << 16 | b0 << 24;
    return swapped ? big : little;
}

// The part of an original that is compared: a plural entry holds "singular\0plural".
std::string_view key_part(std::string_view original) {
    return original.substr(0, original.find('\0'));
}

// C's operators on unsigned long, by precedence, evaluated as they are read.
class PluralExpression {
  public:
    PluralExpression(std::string_view text, unsigned long n) : text_(text), n_(n) {}

    // For one call per object: at_ is not rewound, so a second call would start at the end of the
    // text and fail.
    std::optional<unsigned long> value() {
        const unsigned long v = conditional();
        skip_space();
        // The whole text must be used up: "n)" evaluates n, stops at the bracket and is refused.
        if (failed_ || at_ != text_.size()) {
            return std::nullopt;
        }
        return v;
    }

  private:
    // Both branches are evaluated, since reading an operand is what moves at_ past it. The
    // recursion makes the operator group to the right: "n==1 ? 0 : n==2 ? 1 : 2" with n = 2 reads
    // 0 as yes, then 1 from the inner conditional as no.
    unsigned long conditional() {
        const unsigned long condition = logical_or();
        if (!take("?")) {
            return condition;
        }
        const unsigned long yes = conditional();
        if (!take(":")) {
            failed_ = true;
            return 0;
        }
        const unsigned long no = conditional();
        return condition != 0 ? yes : no;
    }
    unsigned long logical_or() {
        unsigned long v = logical_and();
        while (take("||")) {
            // Read into a variable before the test: inside the || itself the call would be skipped
            // when v is not 0, and the right operand would stay unread in the text.
            const unsigned long right = logical_and();
            v = (v != 0 || right != 0) ? 1 : 0;
        }
        return v;
    }
    unsigned long logical_and() {
        unsigned long v = equality();
        while (take("&&")) {
            const unsigned long right = equality();
            v = (v != 0 && right != 0) ? 1 : 0;
        }
        return v;
    }
    unsigned long equality() {
        unsigned long v = relation();
        for (;;) {
            if (take("==")) {
                v = v == relation() ? 1 : 0;
            } else if (take("!=")) {
                v = v != relation() ? 1 : 0;
            } else {
                return v;
            }
        }
    }
    unsigned long relation() {
        unsigned long v = additive();
        for (;;) {
            // The two-character operators are tried first: "<" would also match the start of "<=",
            // and the "=" left over is no operand.
            if (take("<=")) {
                v = v <= additive() ? 1 : 0;
            } else if (take(">=")) {
                v = v >= additive() ? 1 : 0;
            } else if (take("<")) {
                v = v < additive() ? 1 : 0;
            } else if (take(">")) {
                v = v > additive() ? 1 : 0;
            } else {
                return v;
            }
        }
    }
    unsigned long additive() {
        unsigned long v = multiplicative();
        for (;;) {
            if (take("+")) {
                v += multiplicative();
            } else if (take("-")) {
                // Unsigned arithmetic: 0 - 1 wraps to the largest unsigned long, which
                // plural_index then finds out of range and takes as form 0.
                v -= multiplicative();
            } else {
                return v;
            }
        }
    }
    unsigned long multiplicative() {
        unsigned long v = unary();
        for (;;) {
            if (take("*")) {
                v *= unary();
            } else if (take("/")) {
                const unsigned long d = unary();
                v = d == 0 ? 0 : v / d;
            } else if (take("%")) {
                const unsigned long d = unary();
                v = d == 0 ? 0 : v % d;
            } else {
                return v;
            }
        }
    }
    // Every nesting passes here: a text nested too deep is refused before it can use up the
    // stack.
    unsigned long unary() {
        if (++depth_ > 100) {
            failed_ = true;
        }
        unsigned long v = 0;
        // "!=" is no negation.
        skip_space();
        if (!failed_ && at_ < text_.size() && text_[at_] == '!' &&
            (at_ + 1 >= text_.size() || text_[at_ + 1] != '=')) {
            ++at_;
            v = unary() == 0 ? 1 : 0;
        } else {
            v = primary();
        }
        // Gives the level back, so operands side by side, as in "n%10==1 && n%100!=11", do not add
        // up towards the limit.
        --depth_;
        return v;
    }
    unsigned long primary() {
        skip_space();
        unsigned long v = 0;
        if (failed_ || at_ >= text_.size()) {
            failed_ = true;
        } else if (take("(")) {
            v = conditional();
            if (!take(")")) {
                failed_ = true;
            }
        } else if (text_[at_] == 'n') {
            ++at_;
            v = n_;
        } else if (text_[at_] >= '0' && text_[at_] <= '9') {
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                v = v * 10 + static_cast<unsigned long>(text_[at_++] - '0');
            }
        } else {
            failed_ = true;
        }
        return v;
    }

    void skip_space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }
    bool take(std::string_view token) {
        skip_space();
        // Once failed_ is set no token matches, so the operator loops end and the calls return to
        // value(), which gives nullopt. at_ never passes the end of the text, so substr does not
        // throw; at the end it gives an empty piece that equals no token.
        if (failed_ || text_.substr(at_, token.size()) != token) {
            return false;
        }
        at_ += token.size();
        return true;
    }

    std::string_view text_;
    unsigned long n_;
    std::size_t at_ = 0;
    int depth_ = 0;
    bool failed_ = false;
};

// The value after "name=" in the Plural-Forms line, up to its ";".
std::string_view plural_field(std::string_view header, std::string_view name) {
    const std::size_t line = header.find("Plural-Forms:");
    if (line == std::string_view::npos) {
        return {};
    }
    std::string_view forms = header.substr(line);
    forms = forms.substr(0, forms.find('\n'));
    // From "nplurals=2; plural=(n != 1);" the name "plural=" gives "(n != 1)": it does not match
    // inside "nplurals=", where an s stands before the equals sign.
    const std::size_t at = forms.find(name);
    if (at == std::string_view::npos) {
        return {};
    }
    forms = forms.substr(at + name.size());
    return forms.substr(0, forms.find(';'));
}

}  // namespace

std::optional<unsigned long> plural_value(std::string_view expression, unsigned long n) {
    return PluralExpression(expression, n).value();
}

MoCatalogue::MoCatalogue(std::span<const unsigned char> bytes, bool swapped, std::uint32_t count,
                         std::uint32_t originals, std::uint32_t translations)
    : bytes_(bytes),
      swapped_(swapped),
      count_(count),
      originals_(originals),
      translations_(translations) {}

std::optional<MoCatalogue> MoCatalogue::read(std::span<const unsigned char> bytes) {
    // The header is seven words of four bytes; the five read below lie within it, so read_word
    // stays inside the bytes.
    if (bytes.size() < 28) {
        return std::nullopt;
    }
    const std::uint32_t magic = read_word(bytes, 0, false);
    if (magic != kMagic && magic != kMagicSwapped) {
        return std::nullopt;
    }
    const bool swapped = magic == kMagicSwapped;
    // Revisions 0 and 1 share the tables read here; a later major revision may not.
    if ((read_word(bytes, 4, swapped) >> 16) > 1) {
        return std::nullopt;
    }
    // Kept in 64 bits for the check below: a count of 0x20000000 times 8 would wrap to 0 in 32
    // bits and let a table far beyond the bytes pass.
    const std::uint64_t count = read_word(bytes, 8, swapped);
    const std::uint64_t originals = read_word(bytes, 12, swapped);
    const std::uint64_t translations = read_word(bytes, 16, swapped);
    if (originals + count * 8 > bytes.size() || translations + count * 8 > bytes.size()) {
        return std::nullopt;
    }
    MoCatalogue catalogue(bytes, swapped, static_cast<std::uint32_t>(count),
                          static_cast<std::uint32_t>(originals),
                          static_cast<std::uint32_t>(translations));
    // Every string within the bytes and ended by its NUL, the originals in ascending order.
    for (std::uint32_t table : {catalogue.originals_, catalogue.translations_}) {
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t length = catalogue.word(table + i * 8);
            const std::uint64_t offset = catalogue.word(table + i * 8 + 4);
            // The NUL itself must lie within the bytes, hence >=: of 100 bytes, offset 90 with
            // length 9 has its NUL at 99 and passes, length 10 would need byte 100. The 64-bit sum
            // of two 32-bit values cannot wrap.
            if (offset + length >= bytes.size() || bytes[offset + length] != 0) {
                return std::nullopt;
            }
        }
    }
    for (std::uint32_t i = 1; i < catalogue.count_; ++i) {
        // Strictly ascending, so equal keys are refused too; index_of finds a key by halves only
        // in a table so ordered.
        if (key_part(catalogue.original(i - 1)) >= key_part(catalogue.original(i))) {
            return std::nullopt;
        }
    }
    // A catalogue without a header entry is accepted: header_ and plural_ stay empty, and
    // plural_index gives 0 for every n.
    if (const auto header = catalogue.index_of("")) {
        catalogue.header_ = catalogue.translation(*header);
    }
    catalogue.plural_ = std::string(plural_field(catalogue.header_, "plural="));
    const std::string_view plurals = plural_field(catalogue.header_, "nplurals=");
    // The count goes through the expression evaluator, which reads "2" as 2. A missing, malformed
    // or zero count leaves plurals_ at its default.
    if (const auto value = plural_value(plurals, 0); value && *value >= 1) {
        catalogue.plurals_ = *value;
    }
    return catalogue;
}

std::uint32_t MoCatalogue::word(std::size_t at) const {
    return read_word(bytes_, at, swapped_);
}

std::string_view MoCatalogue::original(std::uint32_t i) const {
    const std::size_t at = originals_ + std::size_t{i} * 8;
    // Each table entry is a length followed by an offset, eight bytes in all, so the text's place
    // is read from at + 4. i must be below count_.
    return {reinterpret_cast<const char*>(bytes_.data()) + word(at + 4), word(at)};
}

std::string_view MoCatalogue::translation(std::uint32_t i) const {
    const std::size_t at = translations_ + std::size_t{i} * 8;
    return {reinterpret_cast<const char*>(bytes_.data()) + word(at + 4), word(at)};
}

// The key, if present, lies in the half-open range from low to high; the range shrinks at each
// step and an empty one means the key is not there.
std::optional<std::uint32_t> MoCatalogue::index_of(std::string_view key) const {
    std::uint32_t low = 0;
    std::uint32_t high = count_;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        const std::string_view here = key_part(original(middle));
        if (here == key) {
            return middle;
        }
        if (here < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return std::nullopt;
}

const char* MoCatalogue::find(std::string_view msgid) const {
    const auto i = index_of(msgid);
    // data() can serve as a C string because read found a NUL after each text. A plural entry's
    // forms are parted by NULs, so the pointer shows its first form.
    return i ? translation(*i).data() : nullptr;
}

const char* MoCatalogue::find(std::string_view context, std::string_view msgid) const {
    std::string key;
    key.reserve(context.size() + 1 + msgid.size());
    key.append(context).append(1, '\x04').append(msgid);
    return find(key);
}

unsigned long MoCatalogue::plural_index(unsigned long n) const {
    const auto index = plural_value(plural_, n);
    // An expression that fails or gives a form beyond nplurals falls back to form 0, so
    // find_plural steps over fewer NULs than there are promised forms.
    return index && *index < plurals_ ? *index : 0;
}

const char* MoCatalogue::find_plural(std::string_view singular, unsigned long n) const {
    const auto i = index_of(singular);
    if (!i) {
        return nullptr;
    }
    std::string_view forms = translation(*i);
    // Steps over one NUL for each form before the wanted one: in "a\0b\0c" form 2 drops "a", then
    // "b", and leaves "c", ended by the NUL that read checked.
    for (unsigned long form = plural_index(n); form > 0; --form) {
        const std::size_t end = forms.find('\0');
        if (end == std::string_view::npos) {
            // Fewer forms than the header promises: the first one.
            return translation(*i).data();
        }
        forms = forms.substr(end + 1);
    }
    return forms.data();
}

}  // namespace dialmeter
