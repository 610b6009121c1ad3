// The server's telnet side on arbitrary bytes in arbitrary splits:
// - how the bytes are split between reads changes nothing: the data, the
//   answers owed, the size and the type are the same;
// - a size taken is within 1 to maxTerminalSide each way, a type is plain
//   lower-case ASCII of at most maxTerminalTypeLength;
// - the data is never longer than the input, and the answers owed stay
//   within a fixed bound whatever the input's length.
//
// Input: a count byte (the low four bits: the number of splits), that many
// split lengths, then the client's bytes.

#include <vector>

#include "platform/net/telnet_protocol.hpp"
#include "tests/fuzz/fuzz_input.hpp"

using namespace firedemo::net;

namespace {

struct Outcome {
  std::string data, replies;
  std::optional<TerminalSize> size;
  std::string type;
  bool negotiated;
  bool operator==(const Outcome&) const = default;
};

Outcome finish(TelnetProtocol& p, std::string data, std::string replies) {
  return {std::move(data), std::move(replies), p.size(), p.terminalType(), p.negotiated()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using firedemo::fuzz::require;
  firedemo::fuzz::FuzzInput in(bytes, size);
  std::vector<std::size_t> splits(in.take<std::uint8_t>() % 16);
  for (std::size_t& s : splits) s = in.take<std::uint8_t>();
  const std::string_view sent = in.bytes(in.remaining());

  TelnetProtocol whole;
  std::string data, replies;
  whole.read(sent, data, replies);
  const Outcome once = finish(whole, data, replies);

  TelnetProtocol chunked;
  data.clear();
  replies.clear();
  std::string_view rest = sent;
  for (const std::size_t s : splits) {
    const std::size_t n = std::min(s, rest.size());
    chunked.read(rest.substr(0, n), data, replies);
    rest.remove_prefix(n);
  }
  chunked.read(rest, data, replies);
  require(finish(chunked, data, replies) == once, "splitting the bytes changed what was read");

  require(once.data.size() <= sent.size(), "more data than bytes");
  // Each option refused at most once each way, the type asked for once.
  require(once.replies.size() <= 2 * 256 * 3 + 6, "answers owed beyond the bound");
  if (once.size) {
    require(once.size->columns >= 1 && once.size->columns <= maxTerminalSide, "a width out of bounds");
    require(once.size->rows >= 1 && once.size->rows <= maxTerminalSide, "a height out of bounds");
  }
  require(once.type.size() <= maxTerminalTypeLength, "a type name too long");
  for (const char c : once.type) require(c > ' ' && c <= '~' && !(c >= 'A' && c <= 'Z'), "a type not plain");
  return 0;
}
