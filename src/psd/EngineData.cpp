#include "psd/EngineData.h"

#include "detail/TextDecoding.h"

#include <cstdlib>
#include <cstring>
#include <locale.h>

// GCC 12 reports recursive variants moved through std::optional as possibly
// uninitialised (a known false positive).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace lv::psd {

namespace {

bool isDelimiter(uint8_t c)
{
    return c < 0x21 || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']';
}

// Strict C-locale text to double: the whole text must convert.
std::optional<double> strictToDouble(const std::string& text)
{
    if (text.empty()) return std::nullopt;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char* end = nullptr;
    const double v = strtod_l(text.c_str(), &end, cLocale);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return v;
}

class EngineParser {
public:
    explicit EngineParser(std::span<const uint8_t> bytes) : b_(bytes) {}

    void setPosition(size_t p) { pos_ = p; }

    void skipWhitespace()
    {
        while (pos_ < b_.size()) {
            const uint8_t c = b_[pos_];
            if (c < 0x21) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < b_.size() && b_[pos_] != '\n' && b_[pos_] != '\r') ++pos_;
            } else {
                break;
            }
        }
    }

    bool matchLiteral(const char* lit)
    {
        const size_t n = std::strlen(lit);
        if (b_.size() - pos_ < n || std::memcmp(b_.data() + pos_, lit, n) != 0) return false;
        pos_ += n;
        return true;
    }

    bool matchKeyword(const char* word)
    {
        const size_t n = std::strlen(word);
        if (b_.size() - pos_ < n || std::memcmp(b_.data() + pos_, word, n) != 0) return false;
        if (pos_ + n < b_.size() && !isDelimiter(b_[pos_ + n])) return false;
        pos_ += n;
        return true;
    }

    std::optional<Engine> value(int depth)
    {
        skipWhitespace();
        if (pos_ >= b_.size()) return std::nullopt;
        if (++values_ > maxEngineValues) return std::nullopt;
        const uint8_t c = b_[pos_];
        if (c == '(') return wrap(string());
        if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) return wrapNumber(number());
        if (c == '/') {
            ++pos_;
            return Engine{name()};
        }
        if (c == '<') {
            if (pos_ + 1 < b_.size() && b_[pos_ + 1] == '<') return dict(depth + 1);
            return wrap(hexString());
        }
        if (c == '[') return array(depth + 1);
        if (matchKeyword("true")) return Engine{true};
        if (matchKeyword("false")) return Engine{false};
        if (matchKeyword("null")) return Engine{std::string()};
        return std::nullopt;
    }

    std::optional<Engine> dict(int depth)
    {
        if (depth > maxEngineDepth || !matchLiteral("<<")) return std::nullopt;
        EngineDict d;
        for (;;) {
            skipWhitespace();
            if (pos_ >= b_.size()) return std::nullopt;
            const uint8_t c = b_[pos_];
            if (c == '>') break;
            if (c != '/') return std::nullopt;
            ++pos_;
            std::string key = name();
            auto v = value(depth);
            if (!v) return std::nullopt;
            d.insert_or_assign(std::move(key), std::move(*v));
        }
        if (!matchLiteral(">>")) return std::nullopt;
        return Engine{std::move(d)};
    }

    std::optional<Engine> array(int depth)
    {
        if (depth > maxEngineDepth || !matchLiteral("[")) return std::nullopt;
        EngineArray a;
        for (;;) {
            skipWhitespace();
            if (pos_ >= b_.size() || b_[pos_] == ']') {
                if (!matchLiteral("]")) return std::nullopt;
                return Engine{std::move(a)};
            }
            auto v = value(depth);
            if (!v) return std::nullopt;
            a.push_back(std::move(*v));
        }
    }

    std::optional<std::string> string()
    {
        if (!matchLiteral("(")) return std::nullopt;
        std::vector<uint8_t> out;
        while (pos_ < b_.size()) {
            const uint8_t c = b_[pos_++];
            if (c == ')') return decodeEngineText(out);
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos_ >= b_.size()) return std::nullopt;
            const uint8_t e = b_[pos_++];
            switch (e) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case '\n':
            case '\r': break;
            default:
                if (e >= '0' && e <= '7') {
                    unsigned code = e - '0';
                    for (int i = 0; i < 2 && pos_ < b_.size() && b_[pos_] >= '0' && b_[pos_] <= '7'; ++i)
                        code = code * 8 + (b_[pos_++] - '0');
                    out.push_back(uint8_t(code & 0xFF));
                } else {
                    out.push_back(e);
                }
            }
        }
        return decodeEngineText(out);
    }

    std::optional<std::string> hexString()
    {
        if (!matchLiteral("<")) return std::nullopt;
        std::vector<uint8_t> out;
        int high = -1;
        while (pos_ < b_.size()) {
            const uint8_t c = b_[pos_++];
            if (c == '>') return decodeEngineText(out);
            int v = -1;
            if (c >= '0' && c <= '9') v = c - '0';
            else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
            if (v < 0) continue;
            if (high < 0) {
                high = v;
            } else {
                out.push_back(uint8_t(high << 4 | v));
                high = -1;
            }
        }
        return std::nullopt;
    }

    std::string name()
    {
        const size_t start = pos_;
        bool ascii = true;
        while (pos_ < b_.size() && !isDelimiter(b_[pos_])) {
            if (b_[pos_] > 0x7F) ascii = false;
            ++pos_;
        }
        if (!ascii) return {};
        return std::string(reinterpret_cast<const char*>(b_.data() + start), pos_ - start);
    }

    std::optional<double> number()
    {
        const size_t start = pos_;
        auto digits = [&] {
            while (pos_ < b_.size() && b_[pos_] >= '0' && b_[pos_] <= '9') ++pos_;
        };
        if (pos_ < b_.size() && (b_[pos_] == '+' || b_[pos_] == '-')) ++pos_;
        digits();
        if (pos_ < b_.size() && b_[pos_] == '.') {
            ++pos_;
            digits();
        }
        if (pos_ < b_.size() && (b_[pos_] == 'e' || b_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < b_.size() && (b_[pos_] == '+' || b_[pos_] == '-')) ++pos_;
            digits();
        }
        return strictToDouble(std::string(reinterpret_cast<const char*>(b_.data() + start), pos_ - start));
    }

private:
    static std::optional<Engine> wrap(std::optional<std::string> s)
    {
        if (!s) return std::nullopt;
        return Engine{std::move(*s)};
    }
    static std::optional<Engine> wrapNumber(std::optional<double> v)
    {
        if (!v) return std::nullopt;
        return Engine{*v};
    }

    std::span<const uint8_t> b_;
    size_t pos_ = 0;
    int64_t values_ = 0;
};

} // namespace

const Engine* Engine::valueAtPath(std::initializer_list<const char*> path) const
{
    const Engine* e = this;
    for (const char* key : path) {
        const EngineDict* d = e->dict();
        if (!d) return nullptr;
        auto it = d->find(key);
        if (it == d->end()) return nullptr;
        e = &it->second;
    }
    return e;
}

std::string decodeEngineText(std::span<const uint8_t> bytes)
{
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return utf16BEToUTF8(bytes.subspan(2), true).value_or(std::string());
    return latin1ToUTF8(bytes);
}

std::optional<Engine> parseEngineData(std::span<const uint8_t> block)
{
    {
        EngineParser p(block);
        auto v = p.value(0);
        if (v && v->dict()) return v;
    }
    for (size_t i = 0; i + 1 < block.size(); ++i) {
        if (block[i] != '<' || block[i + 1] != '<') continue;
        if (i == 0) return std::nullopt;
        EngineParser p(block);
        p.setPosition(i);
        auto v = p.value(0);
        if (v && v->dict()) return v;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace lv::psd
