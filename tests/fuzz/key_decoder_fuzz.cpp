// The terminal's key decoder on arbitrary bytes in arbitrary splits:
// - it never yields a keystroke a PC keyboard cannot give;
// - how the bytes are split between calls changes nothing, as long as no
//   wait for more bytes runs out between them;
// - with such timeouts anywhere, it still yields only PC keystrokes and holds
//   nothing after a timeout;
// - it yields at most one keystroke per byte;
// - with replies to the display's queries expected, the replies read are
//   the same however the bytes are split.
//
// Input: a count byte (the low four bits: the number of splits; bit 6:
// replies are expected), that many split bytes (chunk length in the low six
// bits, bit 7: the wait runs out after the chunk), then the bytes typed.

#include <algorithm>
#include <set>
#include <vector>

#include "platform/keymap/pc_keyboard.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "tests/fuzz/fuzz_input.hpp"

using namespace firedemo::keymap;
using namespace firedemo::terminal;

namespace firedemo::fuzz {
namespace {

struct Order {
  bool operator()(Keystroke a, Keystroke b) const { return a.code != b.code ? a.code < b.code : a.scan < b.scan; }
};
using KeystrokeSet = std::set<Keystroke, Order>;

// Every keystroke of a PC keyboard: each key with each combination of
// modifiers, and each character typed.
KeystrokeSet pcKeystrokes() {
  KeystrokeSet all;
  for (int key = 0; key <= static_cast<int>(PcKey::KeypadEnter); ++key)
    for (int m = 0; m < 16; ++m) {
      const KeyModifiers mods{.shift = (m & 1) != 0, .ctrl = (m & 2) != 0, .alt = (m & 4) != 0,
                              .capsLock = (m & 8) != 0};
      if (const auto k = pcKeystroke(static_cast<PcKey>(key), mods)) all.insert(*k);
    }
  for (int c = 0; c < 256; ++c) all.insert(pcKeystrokeForCharacter(static_cast<std::uint8_t>(c)));
  return all;
}

void requirePcKeystrokes(const std::vector<Keystroke>& keys) {
  static const KeystrokeSet pc = pcKeystrokes();
  for (const Keystroke k : keys) require(pc.contains(k), "a keystroke outside the PC set");
}

struct Split {
  std::size_t length;
  bool timeoutAfter;
};

}  // namespace
}  // namespace firedemo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace firedemo;
  using namespace firedemo::fuzz;
  FuzzInput in(data, size);
  const auto count = in.take<std::uint8_t>();
  const bool replies = (count & 0x40) != 0;
  std::vector<Split> splits(count % 16);
  for (Split& s : splits) {
    const auto b = in.take<std::uint8_t>();
    s = {static_cast<std::size_t>(b & 0x3F), (b & 0x80) != 0};
  }
  const std::string_view typed = in.bytes(in.remaining());

  // All at once.
  const auto decoderFor = [replies] {
    TerminalKeyDecoder d;
    if (replies) d.expectReplies();
    return d;
  };
  std::vector<Keystroke> whole;
  TerminalKeyDecoder decoder = decoderFor();
  decoder.feed(typed, whole);
  const TerminalReplies wholeReplies = decoder.replies();
  const bool wholeExpecting = decoder.expectingReplies();
  decoder.timeout(whole);
  require(!decoder.pending(), "bytes held after a timeout");
  requirePcKeystrokes(whole);
  require(whole.size() <= typed.size(), "more keystrokes than bytes");

  // One byte a call.
  std::vector<Keystroke> single;
  TerminalKeyDecoder byByte = decoderFor();
  for (const char c : typed) byByte.feed(std::string_view(&c, 1), single);
  require(byByte.replies() == wholeReplies, "feeding byte by byte changed the replies");
  require(byByte.expectingReplies() == wholeExpecting, "feeding byte by byte changed the replies awaited");
  byByte.timeout(single);
  require(single == whole, "feeding byte by byte changed the keystrokes");

  // In the chunks the input asks for (the rest in one), first with no
  // timeout in between, then with the ones asked for.
  for (const bool timeouts : {false, true}) {
    std::vector<Keystroke> chunked;
    TerminalKeyDecoder d = decoderFor();
    std::string_view rest = typed;
    for (const Split& s : splits) {
      const std::size_t n = std::min(s.length, rest.size());
      d.feed(rest.substr(0, n), chunked);
      rest.remove_prefix(n);
      if (timeouts && s.timeoutAfter) {
        d.timeout(chunked);
        require(!d.pending(), "bytes held after a timeout");
      }
    }
    d.feed(rest, chunked);
    if (!timeouts) require(d.replies() == wholeReplies, "splitting the bytes changed the replies");
    d.timeout(chunked);
    requirePcKeystrokes(chunked);
    require(chunked.size() <= typed.size(), "more keystrokes than bytes");
    if (!timeouts) require(chunked == whole, "splitting the bytes changed the keystrokes");
  }
  return 0;
}
