// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/script_assembler.h"

#include <algorithm>
#include <cstdint>

#include "assets/ads_language.h"
#include "assets/text.h"
#include "assets/ttm_language.h"
#include "authoring/archive_writer.h"
#include "authoring/byte_writer.h"
#include "authoring/compress.h"

namespace ot::authoring {

namespace {

// ---- Reading the text

struct Token {
  // Separates a string from a bare word with the same text: a quoted "0x10" is four bytes, not a
  // number.
  bool quoted = false;
  std::string text;  // a quoted token holds the string's bytes, escapes resolved
};

using Tokens = std::vector<Token>;

// Returns -1 for any character that is not a hex digit. parse_integer also uses it for decimal
// digits and refuses a digit at or above the base.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_space(char c) {
  // '\r' counts as space, so lines ending in CRLF tokenize the same as lines ending in LF.
  return c == ' ' || c == '\t' || c == '\r';
}

// One line split into bare words and quoted strings; a '#' outside a string starts a comment.
std::expected<Tokens, std::string> tokenize(std::string_view line) {
  Tokens tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (is_space(c)) {
      ++i;
      continue;
    }
    // Reached only between tokens. A bare word also stops at '#', so "fade#1" yields "fade" and
    // the rest of the line is a comment.
    if (c == '#') break;
    Token token;
    if (c == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char s = line[i++];
        if (s == '"') {
          closed = true;
          break;
        }
        if (s != '\\') {
          token.text += s;
          continue;
        }
        // A backslash as the last character leaves `closed` false, so the line is reported as an
        // unterminated string.
        if (i >= line.size()) break;
        const char e = line[i++];
        if (e == '"' || e == '\\') {
          token.text += e;
        } else if (e == 'n') {
          token.text += '\n';
        } else if (e == 't') {
          token.text += '\t';
        } else if (e == 'x') {
          // Needs exactly two hex digits after \x: "\x41" adds 'A', while "\x4" followed by the
          // closing quote is refused.
          const int hi = i < line.size() ? hex_digit(line[i]) : -1;
          const int lo = i + 1 < line.size() ? hex_digit(line[i + 1]) : -1;
          if (hi < 0 || lo < 0) return std::unexpected("\\x needs two hex digits");
          token.text += static_cast<char>(hi * 16 + lo);
          i += 2;
        } else {
          return std::unexpected(std::string("unknown escape \\") + e);
        }
      }
      if (!closed) return std::unexpected("unterminated string");
      // A string must be followed by a space, a comment or the end of the line. A bare word
      // instead ends at a quote, so a"b" gives two tokens, but "a"b is an error.
      if (i < line.size() && !is_space(line[i]) && line[i] != '#') {
        return std::unexpected("expected a space after a string");
      }
    } else {
      while (i < line.size() && !is_space(line[i]) && line[i] != '#' && line[i] != '"') {
        token.text += line[i++];
      }
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// Decimal (a leading '-' allowed) or hexadecimal after "0x"; nullopt for anything else.
std::optional<std::int64_t> parse_integer(std::string_view s) {
  bool negative = false;
  int base = 10;
  // A sign and the "0x" prefix cannot be combined: in "-0x10", the 'x' is not a decimal digit, so
  // the result is nullopt.
  if (s.starts_with('-')) {
    negative = true;
    s.remove_prefix(1);
  } else if (s.starts_with("0x") || s.starts_with("0X")) {
    base = 16;
    s.remove_prefix(2);
  }
  // Allowing at most twelve digits keeps the value below 16^12, so the int64 never overflows;
  // number_in checks the range afterwards.
  if (s.empty() || s.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : s) {
    const int d = hex_digit(c);
    if (d < 0 || d >= base) return std::nullopt;
    value = value * base + d;
  }
  return negative ? -value : value;
}

std::expected<std::int64_t, std::string> number_in(const Token& token, std::int64_t lo,
                                                   std::int64_t hi) {
  if (token.quoted) return std::unexpected("expected a number, got a string");
  const auto v = parse_integer(token.text);
  if (!v) return std::unexpected("bad number \"" + token.text + "\"");
  if (*v < lo || *v > hi) return std::unexpected("number out of range \"" + token.text + "\"");
  return *v;
}

// A 16-bit word: -32768 to 65535 (negative numbers stand for their two's complement).
std::expected<std::uint16_t, std::string> word_of(const Token& token) {
  auto v = number_in(token, -32768, 65535);
  if (!v) return std::unexpected(std::move(v.error()));
  // Masks to sixteen bits, so -1 and 65535 both give 0xFFFF, and -32768 gives 0x8000.
  return static_cast<std::uint16_t>(*v & 0xFFFF);
}

// Items of a byte list: numbers 0 to 255 and strings.
std::expected<void, std::string> append_bytes(std::span<const Token> items,
                                              std::vector<std::uint8_t>& out) {
  for (const Token& item : items) {
    if (item.quoted) {
      // Copies a string's bytes without a terminator; the items "AB" 0 give 0x41 0x42 0x00.
      out.insert(out.end(), item.text.begin(), item.text.end());
      continue;
    }
    auto v = number_in(item, 0, 255);
    if (!v) return std::unexpected(std::move(v.error()));
    out.push_back(static_cast<std::uint8_t>(*v));
  }
  return {};
}

std::string plural(std::size_t n, std::string_view what) {
  return std::to_string(n) + " " + std::string(what) + (n == 1 ? "" : "s");
}

std::expected<void, std::string> append_words(std::string_view command, std::size_t expected,
                                              std::span<const Token> args, ByteWriter& out) {
  // The count must match exactly; both too few and too many arguments are refused before any word
  // is written.
  if (args.size() != expected) {
    return std::unexpected(std::string(command) + " takes " + plural(expected, "argument") +
                           ", got " + std::to_string(args.size()));
  }
  for (const Token& arg : args) {
    auto w = word_of(arg);
    if (!w) return std::unexpected(std::move(w.error()));
    out.u16(*w);
  }
  return {};
}

// Calls `handle(tokens)` for every line that holds something; errors get the line number.
template <class Handler>
std::optional<AssemblyError> for_each_line(std::string_view text, Handler&& handle) {
  std::size_t number = 0;
  while (!text.empty() || number == 0) {
    ++number;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    auto tokens = tokenize(line);
    if (!tokens) return AssemblyError{number, std::move(tokens.error())};
    if (tokens->empty()) continue;
    // Only a bare word can start a command, so a line that opens with a string is refused here for
    // every handler.
    if ((*tokens)[0].quoted) return AssemblyError{number, "expected a command, got a string"};
    if (auto r = handle(*tokens); !r) return AssemblyError{number, std::move(r.error())};
  }
  return std::nullopt;
}

std::string hex4(std::uint16_t v) {
  return "0x" + hex_digits(v, 4, true);
}

std::string hex2(std::uint8_t v) {
  return "0x" + hex_digits(v, 2, true);
}

std::uint16_t word_at(std::span<const std::uint8_t> b, std::size_t at) {
  // Reads a little-endian word; the caller must make sure that b[at + 1] exists.
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// The opcode word of a command line: "op 0x1234 ..." or a name from the table.
template <class Find>
std::expected<std::uint16_t, std::string> opcode_of(const Tokens& tokens, Find&& find) {
  if (tokens[0].text == "op") {
    // In the "op" form, tokens[1] is the opcode and the arguments start at tokens[2], which the
    // callers skip.
    if (tokens.size() < 2) return std::unexpected("op needs an opcode");
    return word_of(tokens[1]);
  }
  if (const auto opcode = find(tokens[0].text)) return *opcode;
  return std::unexpected("unknown command \"" + tokens[0].text + "\"");
}

// ---- TTM

// Pages as the loader counts them: one per end_page, plus a last page that is not empty.
std::uint16_t count_pages(std::span<const std::uint8_t> bytecode) {
  std::size_t pages = 0;
  bool open_page = false;
  ByteReader reader(bytecode);
  // The loop stops at the first command that cannot be decoded. Any command opens a page, and
  // end_page closes it: [cmd, end_page, cmd] counts 2 pages, while [cmd, end_page] counts 1.
  while (reader.remaining() >= 2) {
    const auto command = read_ttm_command(reader);
    if (!command) break;
    open_page = true;
    if (command->opcode == kTtmEndPage) {
      ++pages;
      open_page = false;
    }
  }
  if (open_page) ++pages;
  // The count is stored as one word, so it is clamped to 0xFFFF.
  return static_cast<std::uint16_t>(std::min<std::size_t>(pages, 0xFFFF));
}

std::expected<void, std::string> assemble_ttm_command(const Tokens& tokens, ByteWriter& out) {
  auto opcode = opcode_of(tokens, [](std::string_view name) -> std::optional<std::uint16_t> {
    if (const TtmOpcode* op = find_ttm_opcode(name)) return op->opcode;
    return std::nullopt;
  });
  if (!opcode) return std::unexpected(std::move(opcode.error()));
  const bool by_hex = tokens[0].text == "op";
  // In error messages, a command written by opcode is named by its hex form, such as "op 0x1234".
  const std::string command = by_hex ? "op " + hex4(*opcode) : tokens[0].text;
  const auto args = std::span(tokens).subspan(by_hex ? 2 : 1);
  const auto n = ttm_argument_count(*opcode);
  // A command with no known argument count can only be written as raw words.
  if (!n) return std::unexpected(command + " has no argument count (write it with word)");
  if (*n != kTtmTextArgument) {
    out.u16(*opcode);
    return append_words(command, *n, args, out);
  }
  if (args.size() != 1 || !args[0].quoted) {
    return std::unexpected(command + " takes one text argument");
  }
  const std::string& text = args[0].text;
  if (text.find('\0') != std::string::npos) {
    return std::unexpected("a text cannot hold a NUL byte (write it with bytes)");
  }
  // Writes the opcode, the text's bytes, a zero byte, then as many zero bytes as ttm_text_padding
  // gives for the text's length.
  out.u16(*opcode).text(text).u8(0);
  for (std::size_t i = 0; i < ttm_text_padding(text.size()); ++i) out.u8(0);
  return {};
}

// ---- ADS

std::expected<std::uint16_t, std::string> ads_opcode_of(const Tokens& tokens) {
  return opcode_of(tokens, [](std::string_view name) -> std::optional<std::uint16_t> {
    if (const AdsOpcode* op = find_ads_opcode(name)) return op->opcode;
    return std::nullopt;
  });
}

// ---- Writing text

// A byte list for bytes, pag_bytes and res_bytes: printable runs as strings, the rest in hex.
std::string byte_items(std::span<const std::uint8_t> bytes) {
  std::string out;
  std::size_t i = 0;
  const auto printable = [&](std::size_t at) {
    return at < bytes.size() && bytes[at] >= 0x20 && bytes[at] < 0x7F;
  };
  while (i < bytes.size()) {
    if (!out.empty()) out += ' ';
    // A string is started only for a run of at least two printable bytes; a lone printable byte
    // such as 'A' before 0x00 is written as "0x41 0x00".
    if (printable(i) && printable(i + 1)) {
      out += '"';
      for (; printable(i); ++i) {
        // Escapes quotes and backslashes, the only escapes tokenize needs to read the text back as
        // the same bytes.
        if (bytes[i] == '"' || bytes[i] == '\\') out += '\\';
        out += static_cast<char>(bytes[i]);
      }
      out += '"';
    } else {
      out += hex2(bytes[i++]);
    }
  }
  return out;
}

// Lines of `directive` with at most 16 bytes each; one bare line when `bytes` is empty.
std::string byte_lines(std::string_view directive, std::span<const std::uint8_t> bytes,
                       std::string_view indent = "") {
  std::string out;
  std::size_t i = 0;
  // The do-while writes one bare directive line even when there are no bytes. For example, 20
  // bytes give a line of 16 and a line of 4.
  do {
    const auto part = bytes.subspan(i, std::min<std::size_t>(16, bytes.size() - i));
    out += std::string(indent) + std::string(directive);
    if (!part.empty()) out += " " + byte_items(part);
    out += '\n';
    i += part.size();
  } while (i < bytes.size());
  return out;
}

// The rest of a stream as word lines (8 words each) and a bytes line for an odd last byte.
std::string raw_lines(std::span<const std::uint8_t> rest, std::string_view indent = "") {
  std::string out;
  std::size_t i = 0;
  while (i + 2 <= rest.size()) {
    out += std::string(indent) + "word";
    // The words are read little-endian, so they reassemble to the same bytes. For example, 17
    // bytes give one line of eight words and a bytes line with the last byte.
    for (int k = 0; k < 8 && i + 2 <= rest.size(); ++k, i += 2) out += " " + hex4(word_at(rest, i));
    out += '\n';
  }
  if (i < rest.size()) out += byte_lines("bytes", rest.subspan(i), indent);
  return out;
}

std::string quoted(std::span<const std::uint8_t> bytes) {
  std::string out = "\"";
  for (const std::uint8_t b : bytes) {
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
    } else {
      // Prints the two hex digits without "0x", in the \xHH form that tokenize accepts.
      out += "\\x" + hex2(b).substr(2);
    }
  }
  return out + '"';
}

// Indentation of ADS commands by block: condition chains open a body, end_if and end_loop close
// it, else stands at the level of its if, random blocks are indented too. Only for the reader:
// the assembler ignores it, and a malformed nesting merely looks odd.
class AdsIndent {
 public:
  std::string before(std::uint16_t opcode) {
    const AdsRole role = ads_role(opcode);
    const bool chained = is_ads_condition(opcode) || is_ads_joiner(opcode);
    // The first command after a chain of conditions and joiners starts the body, so the depth
    // rises then, not at the condition itself.
    if (in_chain_ && !chained) ++depth_;
    in_chain_ = chained;
    if (role == AdsRole::EndIf || role == AdsRole::EndLoop || role == AdsRole::RandomEnd)
      depth_ = depth_ > 0 ? depth_ - 1 : 0;
    if (role == AdsRole::End) depth_ = 0;
    const std::size_t level = role == AdsRole::Else && depth_ > 0 ? depth_ - 1 : depth_;
    // The depth rises after the level is taken, so a random start prints at its own level and its
    // body one step deeper. Levels are capped at 16 (34 spaces).
    if (role == AdsRole::RandomStart) ++depth_;
    return std::string(2 + 2 * std::min<std::size_t>(level, 16), ' ');
  }

 private:
  std::size_t depth_ = 0;
  bool in_chain_ = false;
};

std::string signed_word(std::uint16_t w) {
  // Shows words from 0x8000 up as negative: 0xFFFF prints as -1. word_of reads them back to the
  // same word.
  return std::to_string(w >= 0x8000 ? static_cast<int>(w) - 0x10000 : static_cast<int>(w));
}

}  // namespace

std::expected<TtmSource, AssemblyError> assemble_ttm(std::string_view text) {
  TtmSource source;
  std::optional<std::uint16_t> pages;
  ByteWriter code;
  const auto error = for_each_line(text, [&](const Tokens& t) -> std::expected<void, std::string> {
    const std::string& command = t[0].text;
    const auto args = std::span(t).subspan(1);
    if (command == "pages") {
      // The page limit comes either from one pages line or from pag_bytes lines, never from both,
      // and pages may appear only once.
      if (pages || source.page_payload) return std::unexpected("the page limit is given twice");
      if (args.size() != 1) return std::unexpected("pages takes 1 argument");
      auto w = word_of(args[0]);
      if (!w) return std::unexpected(std::move(w.error()));
      pages = *w;
      return {};
    }
    if (command == "pag_bytes") {
      if (pages) return std::unexpected("pag_bytes cannot follow pages");
      // Several pag_bytes lines add to one payload, in the order they are written.
      if (!source.page_payload) source.page_payload.emplace();
      return append_bytes(args, *source.page_payload);
    }
    if (command == "word") {
      if (args.empty()) return std::unexpected("word needs at least one value");
      return append_words("word", args.size(), args, code);
    }
    if (command == "bytes") {
      if (args.empty()) return std::unexpected("bytes needs at least one value");
      std::vector<std::uint8_t> b;
      auto r = append_bytes(args, b);
      code.bytes(b);
      return r;
    }
    return assemble_ttm_command(t, code);
  });
  if (error) return std::unexpected(*error);
  source.bytecode = code.take();
  if (source.page_payload) {
    const auto& p = *source.page_payload;
    // With a raw payload, the limit is its first word, or 0 if it has fewer than two bytes.
    source.page_limit = p.size() >= 2 ? word_at(p, 0) : 0;
  } else {
    // Without a pages line, the limit is the number of pages counted in the assembled bytecode.
    source.page_limit = pages ? *pages : count_pages(source.bytecode);
  }
  return source;
}

std::expected<AdsSource, AssemblyError> assemble_ads(std::string_view text) {
  AdsSource source;
  ByteWriter program;
  // Where the program stands: a section number is due, inside a section, or after raw words
  // (whose place in the structure is not checked).
  enum class At { SectionNumber, Section, Raw } at = At::SectionNumber;
  const auto error = for_each_line(text, [&](const Tokens& t) -> std::expected<void, std::string> {
    const std::string& command = t[0].text;
    const auto args = std::span(t).subspan(1);
    if (command == "res") {
      // res lines and res_bytes lines exclude each other in either order, so the RES chunk is
      // either a list or raw bytes.
      if (source.res_payload) return std::unexpected("res cannot follow res_bytes");
      if (args.size() != 2 || !args[1].quoted) {
        return std::unexpected("res takes a slot number and a quoted name");
      }
      auto slot = word_of(args[0]);
      if (!slot) return std::unexpected(std::move(slot.error()));
      if (args[1].text.find('\0') != std::string::npos) {
        return std::unexpected("a name cannot hold a NUL byte (write it with res_bytes)");
      }
      // Entries are capped at 65535 because res_chunk_payload writes the count as one word.
      if (source.res.size() == 0xFFFF) return std::unexpected("more than 65535 res entries");
      source.res.push_back({*slot, args[1].text});
      return {};
    }
    if (command == "res_bytes") {
      if (!source.res.empty()) return std::unexpected("res_bytes cannot follow res");
      if (!source.res_payload) source.res_payload.emplace();
      return append_bytes(args, *source.res_payload);
    }
    if (command == "word") {
      if (args.empty()) return std::unexpected("word needs at least one value");
      // After raw words the structure is no longer tracked: commands are allowed, and a section
      // line may follow.
      at = At::Raw;
      return append_words("word", args.size(), args, program);
    }
    if (command == "bytes") {
      if (args.empty()) return std::unexpected("bytes needs at least one value");
      at = At::Raw;
      std::vector<std::uint8_t> b;
      auto r = append_bytes(args, b);
      program.bytes(b);
      return r;
    }
    if (command == "section") {
      // A section line is refused only while a section is open, that is, before its end command.
      if (at == At::Section) return std::unexpected("section before the previous one's end");
      at = At::Section;
      return append_words("section", 1, args, program);
    }
    auto opcode = ads_opcode_of(t);
    // The opcode is looked up first, so an unknown command is reported as unknown even outside a
    // section.
    if (!opcode) return std::unexpected(std::move(opcode.error()));
    if (at == At::SectionNumber) return std::unexpected(command + " outside a section");
    const bool by_hex = command == "op";
    // An end command closes the section, so the next command needs a new section line first.
    if (*opcode == kAdsEnd) at = At::SectionNumber;
    program.u16(*opcode);
    // `args` already lacks the command token; in the "op" form, subspan(1) also drops the opcode
    // token.
    return append_words(by_hex ? "op " + hex4(*opcode) : command, ads_argument_count(*opcode),
                        args.subspan(by_hex ? 1 : 0), program);
  });
  if (error) return std::unexpected(*error);
  source.program = program.take();
  return source;
}

std::vector<std::uint8_t> page_chunk_payload(const TtmSource& source) {
  // A raw payload is written back byte for byte; otherwise the payload is the page limit as one
  // word.
  if (source.page_payload) return *source.page_payload;
  return ByteWriter().u16(source.page_limit).take();
}

std::vector<std::uint8_t> res_chunk_payload(const AdsSource& source) {
  if (source.res_payload) return *source.res_payload;
  ByteWriter w;
  w.u16(static_cast<std::uint32_t>(source.res.size()));
  // The payload is the entry count as a word, then for each entry its slot word, its name's bytes
  // and a zero byte.
  for (const ResEntry& entry : source.res) w.u16(entry.slot).text(entry.name).u8(0);
  return w.take();
}

std::vector<std::uint8_t> ttm_resource(const TtmSource& source) {
  // The page chunk is stored as it is; only the bytecode in "TT3:" is LZW-compressed.
  return concat(
      {chunk("PAG:", page_chunk_payload(source)), chunk("TT3:", lzw_compress(source.bytecode))});
}

std::vector<std::uint8_t> ads_resource(const AdsSource& source) {
  return concat(
      {chunk("RES:", res_chunk_payload(source)), chunk("SCR:", lzw_compress(source.program))});
}

std::string disassemble_ttm(std::span<const std::uint8_t> pag_payload,
                            std::span<const std::uint8_t> bytecode) {
  std::string out;
  // Only a payload of exactly two bytes is written as pages, and assembling "pages" gives back one
  // word. Any other size stays raw, and an empty one becomes a bare pag_bytes line.
  if (pag_payload.size() == 2) {
    out += "pages " + std::to_string(word_at(pag_payload, 0)) + "\n";
  } else {
    out += "# the page chunk is not one word\n" + byte_lines("pag_bytes", pag_payload);
  }
  // Page headers are '#' comments, so the assembler ignores them.
  if (bytecode.empty()) return out;
  std::size_t page = 0;
  out += "\n# page 0\n";
  ByteReader reader(bytecode);
  while (!reader.at_end()) {
    const std::size_t p = reader.position();
    if (reader.remaining() < 2) {
      // An odd last byte cannot be a command word, so it is kept as a raw byte.
      out += "# an odd byte at the end\n" + byte_lines("bytes", bytecode.subspan(p));
      break;
    }
    const std::uint16_t opcode = word_at(bytecode, p);
    const auto command = read_ttm_command(reader);
    if (!command) {
      out += "# not decodable from here on: opcode " + hex4(opcode) + "\n" +
             raw_lines(bytecode.subspan(p));
      break;
    }
    const TtmOpcode* named = find_ttm_opcode(opcode);
    const std::string name = named ? std::string(named->name) : "op " + hex4(opcode);
    if (!command->text) {
      out += name;
      for (std::size_t i = 0; i < command->word_count; ++i) {
        const std::uint16_t a = command->args[i];
        // Each argument is printed signed or unsigned according to its position, and word_of reads
        // both forms back to the same word.
        out += " " + (ttm_argument_signed(i) ? signed_word(a) : std::to_string(a));
      }
      out += '\n';
    } else if (command->text_padded) {
      out += name + " " + quoted(*command->text) + "\n";
    } else {
      // Text, zero byte and pad byte as stored: raw.
      const auto text_and_rest = bytecode.subspan(p + 2, reader.position() - p - 2);
      out += "# " + name + " with its text ended or padded otherwise\n" + "word " + hex4(opcode) +
             "\n";
      if (!text_and_rest.empty()) out += byte_lines("bytes", text_and_rest);
    }
    // A new page header is printed only when more commands follow the end_page.
    if (opcode == kTtmEndPage && !reader.at_end())
      out += "\n# page " + std::to_string(++page) + "\n";
  }
  return out;
}

std::string disassemble_ads(std::span<const std::uint8_t> res_payload,
                            std::span<const std::uint8_t> program) {
  std::string out;
  // A plain list: the count, then exactly that many entries, each with its NUL, and no more.
  const auto res = read_ads_res(res_payload);
  // Only an exact list is printed as res lines; anything else is printed as raw res_bytes so that
  // the stored bytes survive.
  if (res && res->exact) {
    for (const AdsResEntry& entry : res->entries) {
      out += "res " + std::to_string(entry.slot) + " " + quoted(entry.name) + "\n";
    }
  } else {
    out += "# the RES list as stored\n" + byte_lines("res_bytes", res_payload);
  }

  // Sections as the loader cuts them, and what is left around them.
  const std::size_t n = program.size();
  const std::vector<AdsSectionSpan> sections = cut_ads_sections(program);
  for (const AdsSectionSpan& section : sections) {
    out += "\nsection " + std::to_string(section.number) + "\n";
    AdsIndent indent;
    const auto print = [&](std::size_t p, std::uint16_t opcode, std::size_t length) {
      const AdsOpcode* named = find_ads_opcode(opcode);
      out += indent.before(opcode) + (named ? std::string(named->name) : "op " + hex4(opcode));
      for (std::size_t at = p + 2; at < p + length; at += 2) {
        out += " " + signed_word(word_at(program, at));
      }
      out += '\n';
    };
    for (const std::size_t p : section.commands) {
      const std::uint16_t opcode = word_at(program, p);
      const std::size_t length = ads_command_length(opcode);
      // `length` counts the opcode word and its arguments, so the words are printed from p + 2. A
      // command that runs past the end is kept raw, and output stops there.
      if (p + length > n) {
        out += "  # a command cut off by the end\n" + raw_lines(program.subspan(p), "  ");
        return out;
      }
      print(p, opcode, length);
    }
    // `section.end` is the offset of the end word. Without it, only an odd last byte can remain,
    // and output stops there.
    if (section.end + 2 > n) {  // no end word
      if (section.end < n) {
        out += "  # an odd byte at the end\n" +
               byte_lines("bytes", program.subspan(section.end), "  ");
      }
      return out;
    }
    print(section.end, kAdsEnd, ads_command_length(kAdsEnd));
  }
  // Thanks to the returns above, `rest` is never past `n`, so n - rest cannot wrap around.
  const std::size_t rest = sections.empty() ? 0 : sections.back().end + 2;
  if (n - rest == 1) {
    out += "\n# an odd byte at the end\n" + byte_lines("bytes", program.subspan(rest));
  } else if (n - rest == 2 && rest > 0) {
    // A word left after the last section is written as a raw word line, because a section line
    // would need an end command after it.
    out += "\n# a last number word without a section\n" + raw_lines(program.subspan(rest));
  } else if (n - rest == 2) {
    // With no sections cut, a two-byte program is a lone section number, which a bare section line
    // reassembles.
    out += "\nsection " + std::to_string(word_at(program, 0)) + "\n";  // a number word alone
  }
  return out;
}

std::string error_in_file(std::string_view file, const AssemblyError& error) {
  // Produces "file:line: message", the same form as the palette text errors.
  return std::string(file) + ":" + std::to_string(error.line) + ": " + error.message;
}

}  // namespace ot::authoring
