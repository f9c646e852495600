// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ot::authoring {

namespace {

// Deeper documents are refused: the parser recurses once a level.
constexpr int kMaxDepth = 64;

// A recursive-descent reader over a view of the text. pos_ only moves forward, the first error
// message is kept in error_, and each failing call returns false up the stack.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // The top value is read at depth 0 and only whitespace may follow it, so "1 2" fails with "text
  // after the document's end".
  std::expected<Json, std::string> document() {
    Json out;
    if (!value(out, 0)) return std::unexpected(error_);
    skip_space();
    if (pos_ != text_.size()) return fail("text after the document's end");
    return out;
  }

 private:
  std::unexpected<std::string> fail(std::string_view what) {
    if (error_.empty()) {
      std::size_t line = 1;
      for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) line += text_[i] == '\n';
      error_ = "line " + std::to_string(line) + ": " + std::string(what);
    }
    return std::unexpected(error_);
  }

  // Returns false so that parse steps can fail in one statement.
  bool error(std::string_view what) {
    (void)fail(what);
    return false;
  }

  void skip_space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\t' || text_[pos_] == '\r'))
      ++pos_;
  }

  // Whitespace before the character is skipped even when the character does not match, so pos_ can
  // move on failure.
  bool eat(char c) {
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // No whitespace is skipped and the next character is not checked: "truex" matches "true",
  // leaving "x" to fail later as trailing text or a missing separator. substr clamps at the end,
  // so short input just fails to match.
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool hex4(std::uint32_t& out) {
    // Four characters must remain before any is read; "00e9" gives 0xE9, and upper or lower case
    // digits read alike.
    if (text_.size() - pos_ < 4) return error("unfinished \\u escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9')
        out |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        out |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        out |= static_cast<std::uint32_t>(c - 'A' + 10);
      else
        return error("bad \\u escape");
    }
    return true;
  }

  static void append_utf8(std::string& out, std::uint32_t code) {
    // Encodes UTF-8 in one to four bytes, so U+00E9 becomes C3 A9. Codes reach at most 0x10FFFF,
    // the largest a surrogate pair can form.
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool string(std::string& out) {
    if (!eat('"')) return error("expected a string");
    while (true) {
      if (pos_ >= text_.size()) return error("unfinished string");
      // Raw control characters are refused before they are consumed, so the error line points at
      // them. Other bytes, including UTF-8, are copied unchecked.
      if (static_cast<unsigned char>(text_[pos_]) < 0x20) {
        return error("control character in a string");
      }
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return error("unfinished string");
      const char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t code = 0;
          if (!hex4(code)) return false;
          if (code >= 0xD800 && code < 0xDC00 && literal("\\u")) {
            std::uint32_t low = 0;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low >= 0xE000) return error("bad surrogate pair");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;  // a lone surrogate
          }
          append_utf8(out, code);
          break;
        }
        default:
          return error("bad escape in a string");
      }
    }
  }

  bool number(Json& out) {
    const std::size_t start = pos_;
    const auto digits = [&] {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ > from;
    };
    // Only the JSON shape is checked (sign, digits, fraction, exponent), and leading zeros such as
    // "01" pass; the checked token then goes to strtod. Anything that starts no other value ends
    // up here, so "x" reports "expected a value".
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (!digits()) return error("expected a value");
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!digits()) return error("bad number");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) return error("bad number");
    }
    const std::string token(text_.substr(start, pos_ - start));
    out.value = std::strtod(token.c_str(), nullptr);
    return true;
  }

  bool value(Json& out, int depth) {
    skip_space();
    if (pos_ >= text_.size()) return error("expected a value");
    // A value nested deeper than 64 is refused, so 65 nested brackets parse and 66 do not.
    if (depth > kMaxDepth) return error("nested too deeply");
    const char c = text_[pos_];
    if (c == '{') {
      ++pos_;
      Json::Object object;
      // An empty object closes at once; after a comma a key string is required, so a trailing
      // comma fails.
      if (!eat('}')) {
        do {
          std::string key;
          if (!string(key)) return false;
          if (!eat(':')) return error("expected ':'");
          Json member;
          if (!value(member, depth + 1)) return false;
          object.insert_or_assign(std::move(key), std::move(member));
        } while (eat(','));
        if (!eat('}')) return error("expected ',' or '}'");
      }
      out.value = std::move(object);
      return true;
    }
    if (c == '[') {
      ++pos_;
      Json::Array array;
      if (!eat(']')) {
        do {
          Json item;
          if (!value(item, depth + 1)) return false;
          array.push_back(std::move(item));
        } while (eat(','));
        if (!eat(']')) return error("expected ',' or ']'");
      }
      out.value = std::move(array);
      return true;
    }
    if (c == '"') {
      std::string s;
      if (!string(s)) return false;
      out.value = std::move(s);
      return true;
    }
    if (literal("true")) {
      out.value = true;
      return true;
    }
    if (literal("false")) {
      out.value = false;
      return true;
    }
    if (literal("null")) {
      out.value = nullptr;
      return true;
    }
    return number(out);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

// Builds the error text for a value of the wrong kind, led by its path.
std::unexpected<std::string> must_be(std::string_view path, std::string_view what) {
  return std::unexpected(std::string(path) + " must be " + std::string(what));
}

}  // namespace

const Json* Json::find(std::string_view key) const {
  const Object* o = object();
  if (o == nullptr) return nullptr;
  // The map's default comparator needs a std::string key, hence the copy. A non-object yields
  // nullptr, just like a missing key.
  const auto it = o->find(std::string(key));
  return it == o->end() ? nullptr : &it->second;
}

std::expected<Json, std::string> parse_json(std::string_view text) {
  return Parser(text).document();
}

std::expected<std::uint32_t, std::string> json_uint(const Json& value, std::string_view path,
                                                    std::uint32_t max) {
  const double* n = value.number();
  // Fractions, negatives and anything above max are refused. -0 passes as 0 and 1e2 as 100, so 2.5
  // fails but 3.0 reads as 3.
  if (n == nullptr || !(*n >= 0) || *n > max || std::floor(*n) != *n) {
    return must_be(path, "a whole number from 0 to " + std::to_string(max));
  }
  return static_cast<std::uint32_t>(*n);
}

std::expected<std::string, std::string> json_text(const Json& value, std::string_view path) {
  if (const std::string* s = value.string()) return *s;
  return must_be(path, "a string");
}

std::expected<const Json::Array*, std::string> json_array(const Json& value,
                                                          std::string_view path) {
  if (const Json::Array* a = value.array()) return a;
  return must_be(path, "a list");
}

std::expected<const Json::Object*, std::string> json_object(const Json& value,
                                                            std::string_view path) {
  if (const Json::Object* o = value.object()) return o;
  return must_be(path, "an object");
}

std::expected<const Json*, std::string> json_member(const Json& object, std::string_view path,
                                                    std::string_view key) {
  if (object.object() == nullptr) return must_be(path, "an object");
  if (const Json* member = object.find(key)) return member;
  // At the top level the path is empty, so the message is "format is missing", not ".format is
  // missing".
  return std::unexpected((path.empty() ? "" : std::string(path) + ".") + std::string(key) +
                         " is missing");
}

std::string json_quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace ot::authoring
