// SPDX-License-Identifier: GPL-3.0-or-later
#include "assets/ttm_language.h"

#include "assets/text.h"

namespace ot {

namespace {

// A stream that cannot be cut into pages in reasonable time is rejected.
constexpr std::size_t kMaxTtmInstructions = 100000;

std::string hex4(std::uint16_t value) {
  return hex_digits(value, 4);
}

}  // namespace

// The start is kept so that a rejected opcode leaves the reader where it was.
Result<TtmCommand> read_ttm_command(ByteReader& reader) {
  const std::size_t start = reader.position();
  OT_TRY(const std::uint16_t opcode, reader.read<std::uint16_t>());
  TtmCommand command;
  command.opcode = opcode;
  const std::optional<unsigned> count = ttm_argument_count(opcode);
  if (count == kTtmTextArgument) {
    // A missing pad byte does not fail. It and a nonzero pad only clear text_padded. With no zero
    // byte, the rest of the stream becomes the text.
    if (const std::optional<Bytes> text = reader.try_read_until_zero()) {
      command.text = *text;
      command.text_padded = true;
      for (std::size_t i = 0; i < ttm_text_padding(text->size()); ++i) {
        const auto pad = reader.try_read<std::uint8_t>();
        command.text_padded = command.text_padded && pad == std::uint8_t{0};
      }
    } else {
      OT_TRY(command.text, reader.read_bytes(reader.remaining()));
    }
    return command;
  }
  // The low nibbles 7..14 and truncated arguments both fall through to the error.
  if (count && reader.remaining() >= 2 * std::size_t{*count}) {
    command.word_count = *count;
    for (std::size_t i = 0; i < *count; ++i) {
      OT_TRY(command.args[i], reader.read<std::uint16_t>());
    }
    return command;
  }
  OT_CHECK(reader.seek(start));
  return invalid("bad TTM opcode " + hex4(opcode));
}

// Decoding starts with one open page, and each end_page opens the next. A trailing odd byte is
// ignored. The count is checked after a command is read, so the 100001st command fails.
Result<TtmCode> decode_ttm_code(Bytes code, std::uint16_t page_limit) {
  TtmCode out;
  out.pages.emplace_back();
  ByteReader reader(code);
  std::size_t decoded = 0;
  while (reader.remaining() >= 2) {
    OT_TRY(const TtmCommand command, read_ttm_command(reader));
    if (decoded == kMaxTtmInstructions) return invalid("TTM has too many instructions");
    ++decoded;

    TtmInstruction instruction;
    instruction.opcode = command.opcode;
    instruction.args = command.args;
    if (command.text) instruction.text = to_text(*command.text);
    // Taken before the push, so a tag names the page it sits in.
    const auto last_page = static_cast<std::int32_t>(out.pages.size() - 1);
    if (command.opcode == kTtmTag) out.tags.push_back({command.args[0], last_page});
    out.pages.back().push_back(std::move(instruction));
    if (command.opcode == kTtmEndPage) out.pages.emplace_back();
  }
  // Drops the empty page a final end_page leaves. The limit then cuts pages, but tags keep their
  // indices.
  if (out.pages.back().empty()) out.pages.pop_back();
  if (out.pages.size() > page_limit) out.pages.resize(page_limit);
  return out;
}

}  // namespace ot
