#pragma once
// Turns the bytes a terminal sends for keys into PC keystrokes: characters
// and control codes, UTF-8 characters of code page 437, Alt with a key
// (Esc and the key's character), and the xterm, VT and Linux-console escape
// sequences of the function, cursor and editing keys. What the terminal
// sends in reply to the display's queries (device attributes, sizes in
// pixels, the image protocol's answer) is taken apart here too, so replies
// and keys typed among them arrive through one decoder and never mix.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "services/input/keystroke.hpp"

namespace firedemo::terminal {

// A palette entry as the terminal reported it (OSC 4 ; n ; rgb:R/G/B, each
// component of 1 to 4 hexadecimal digits), scaled to 16 bits a component
// as X11 scales them, so it can be set back exactly.
struct ReportedColour {
  bool reported = false;
  std::uint16_t red = 0, green = 0, blue = 0;
  friend bool operator==(const ReportedColour&, const ReportedColour&) = default;
};
using ReportedPalette = std::array<ReportedColour, 256>;

// The terminal's replies to the display's queries, as far as they came.
struct TerminalReplies {
  bool imageReply = false;          // the image protocol answered the query (ESC _ G ... ESC \)
  bool imageOk = false;             //   with OK
  bool attributes = false;          // Primary Device Attributes (CSI ? ... c), the last reply
  bool sixel = false;               //   listing sixel graphics (4)
  int textWidth = 0, textHeight = 0;  // the text area in pixels (CSI 4 ; h ; w t)
  int cellWidth = 0, cellHeight = 0;  // a cell in pixels (CSI 6 ; h ; w t)
  int sixelWidth = 0, sixelHeight = 0;  // the largest sixel image (CSI ? 2 ; 0 ; w ; h S)
  bool colourReply = false;         // the graphic rendition read back (DCS 1 $ r ... m ST, or 0 $ r)
  bool trueColour = false;          //   with the 24-bit colour set before the request
  bool paletteReply = false;        // palette entry 0 read back (OSC 4 ; 0 ; rgb:... ST or BEL)
  ReportedPalette palette{};        // the entries read back
  friend bool operator==(const TerminalReplies&, const TerminalReplies&) = default;
};

// The sizes a reply may give, in pixels, beyond which it is not believed: a
// cell up to 1024 on a side, a text area or an image up to 65535 (the most
// the kernel's window size holds).
inline constexpr int maxReportedCellPixels = 1024;
inline constexpr int maxReportedAreaPixels = 65535;

class TerminalKeyDecoder {
 public:
  // Decodes what it can of `bytes`, appending keystrokes to `out`; an
  // incomplete sequence at the end stays pending for the next call.
  void feed(std::string_view bytes, std::vector<Keystroke>& out);

  // No further byte came within the lone-Esc wait: a pending Esc alone is the
  // Esc key (code 27, scan 1), Esc O and Esc [ alone are Alt with O and [;
  // any other incomplete sequence is dropped.
  void timeout(std::vector<Keystroke>& out);

  // True while bytes of an incomplete sequence are held.
  bool pending() const { return state_ != State::ground; }
  // True inside a reply string, whose bytes up to its terminator are no keys.
  bool inReplyString() const { return state_ == State::reply || state_ == State::replyEscape; }

  // Queries went out: until the device attributes come back (terminals
  // answer in order, so they come last), ESC _, ESC P and ESC ] start the
  // replies of the image protocol, of DECRQSS and of the palette query
  // rather than Alt with '_', 'P' or ']'.
  void expectReplies() { expectingReplies_ = true; }
  bool expectingReplies() const { return expectingReplies_; }
  // The sizes are asked again (after a resize): what came before is forgotten.
  void forgetSizes() {
    replies_.textWidth = replies_.textHeight = replies_.cellWidth = replies_.cellHeight = 0;
    replies_.sixelWidth = replies_.sixelHeight = 0;
  }
  const TerminalReplies& replies() const { return replies_; }

 private:
  enum class State : std::uint8_t { ground, escape, csi, ss3, linuxFunction, utf8, reply, replyEscape };

  void ground(std::uint8_t byte, std::vector<Keystroke>& out);
  void escape(std::uint8_t byte, std::vector<Keystroke>& out);
  void sequence(std::uint8_t byte, std::vector<Keystroke>& out);
  void utf8(std::uint8_t byte, std::vector<Keystroke>& out);
  void finishSequence(std::uint8_t final, std::vector<Keystroke>& out);
  bool finishReport(char final);
  void replyString(std::uint8_t byte, std::vector<Keystroke>& out);
  void finishReplyString();
  void finishRenditionReply(std::string_view text);

  // Enough for the longest device attributes a terminal sends. Of a reply
  // string, its first bytes are kept; the rest, however long, is dropped
  // until its terminator.
  static constexpr int maxParameterBytes = 64;
  static constexpr int maxReplyBytes = 64;

  State state_ = State::ground;
  // Parameter and intermediate bytes of the sequence being read.
  char parameters_[maxParameterBytes]{};
  int parameterCount_ = 0;
  bool overlong_ = false;      // more parameter bytes than kept: consumed, yields nothing
  bool intermediate_ = false;  // an intermediate byte came: no key uses one
  // The UTF-8 character being read.
  std::uint32_t codePoint_ = 0;
  int continuationBytes_ = 0;
  std::uint32_t minimumCodePoint_ = 0;
  // The reply string being read (its first bytes).
  char reply_[maxReplyBytes]{};
  int replyCount_ = 0;
  char replyIntroducer_ = 0;  // '_', 'P' or ']'

  bool expectingReplies_ = false;
  TerminalReplies replies_;
};

}  // namespace firedemo::terminal
