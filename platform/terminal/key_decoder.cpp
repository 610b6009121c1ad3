#include "platform/terminal/key_decoder.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "platform/keymap/pc_keyboard.hpp"

namespace firedemo::terminal {
namespace {

using keymap::KeyModifiers;
using keymap::PcKey;
using keymap::pcKeystroke;
using keymap::pcKeystrokeForCharacter;

constexpr std::uint8_t esc = 0x1B;

// Unicode code points of code page 437's characters 128-255, the characters
// a PC keyboard types with Alt and the keypad.
constexpr std::array<std::uint16_t, 128> codePage437High{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void emit(std::optional<Keystroke> k, std::vector<Keystroke>& out) {
  if (k) out.push_back(*k);
}

// The keys of "CSI n ~" sequences (xterm, VT220, rxvt, Linux console).
std::optional<PcKey> tildeKey(int n) {
  switch (n) {
    case 1: case 7: return PcKey::Home;
    case 2: return PcKey::Insert;
    case 3: return PcKey::Delete;
    case 4: case 8: return PcKey::End;
    case 5: return PcKey::PageUp;
    case 6: return PcKey::PageDown;
    case 11: return PcKey::F1;
    case 12: return PcKey::F2;
    case 13: return PcKey::F3;
    case 14: return PcKey::F4;
    case 15: return PcKey::F5;
    case 17: return PcKey::F6;
    case 18: return PcKey::F7;
    case 19: return PcKey::F8;
    case 20: return PcKey::F9;
    case 21: return PcKey::F10;
    case 23: return PcKey::F11;
    case 24: return PcKey::F12;
    default: return std::nullopt;
  }
}

// The keys named by a final byte alone (CSI or SS3).
std::optional<PcKey> letterKey(char final) {
  switch (final) {
    case 'A': return PcKey::Up;
    case 'B': return PcKey::Down;
    case 'C': return PcKey::Right;
    case 'D': return PcKey::Left;
    case 'H': return PcKey::Home;
    case 'F': return PcKey::End;
    case 'P': return PcKey::F1;
    case 'Q': return PcKey::F2;
    case 'R': return PcKey::F3;
    case 'S': return PcKey::F4;
    default: return std::nullopt;
  }
}

// The numeric keypad in application mode (SS3 and a letter).
std::optional<PcKey> applicationKeypadKey(char final) {
  if (final >= 'p' && final <= 'y') return static_cast<PcKey>(static_cast<int>(PcKey::Keypad0) + (final - 'p'));
  switch (final) {
    case 'j': return PcKey::KeypadMultiply;
    case 'k': return PcKey::KeypadPlus;
    case 'm': return PcKey::KeypadMinus;
    case 'n': return PcKey::KeypadPeriod;
    case 'o': return PcKey::KeypadDivide;
    case 'M': return PcKey::KeypadEnter;
    default: return std::nullopt;
  }
}

// Up to three numeric parameters separated by ';', each empty (-1) or a
// number; nothing when malformed (a private marker, too many, too large).
struct Parameters {
  std::array<int, 3> value{-1, -1, -1};
  int count = 0;
};

std::optional<Parameters> parseParameters(std::string_view text) {
  Parameters p;
  if (text.empty()) return p;
  int current = -1;
  for (const char c : text) {
    if (c == ';') {
      if (p.count == 2) return std::nullopt;
      p.value[p.count++] = current;
      current = -1;
    } else if (c >= '0' && c <= '9') {
      current = (current < 0 ? 0 : current * 10) + (c - '0');
      if (current > 9999) return std::nullopt;
    } else {
      return std::nullopt;  // '<', '=', '>', '?', ':' start reports no key sends
    }
  }
  p.value[p.count++] = current;
  return p;
}

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta as Alt).
std::optional<KeyModifiers> modifiers(int parameter) {
  if (parameter < 0) return KeyModifiers{};
  if (parameter < 1 || parameter > 16) return std::nullopt;
  const int bits = parameter - 1;
  return KeyModifiers{.shift = (bits & 1) != 0, .ctrl = (bits & 4) != 0, .alt = (bits & 10) != 0};
}

// The numbers of a report's parameters ("62;4;22"); nothing when malformed.
std::optional<std::vector<int>> reportNumbers(std::string_view text) {
  std::vector<int> numbers{0};
  for (const char c : text) {
    if (c == ';') {
      if (numbers.size() == 16) return std::nullopt;
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      numbers.back() = numbers.back() * 10 + (c - '0');
      if (numbers.back() > 99999) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return numbers;
}

// "4;N;rgb:R/G/B", N 0-255 and each component 1-4 hexadecimal digits, as
// a palette query is answered; false for anything else.
bool parseColourReply(std::string_view text, int& entry, ReportedColour& colour) {
  if (!text.starts_with("4;")) return false;
  text.remove_prefix(2);
  entry = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    entry = entry * 10 + (text[digits] - '0');
  }
  if (digits == 0 || entry > 255) return false;
  text.remove_prefix(digits);
  if (!text.starts_with(";rgb:")) return false;
  text.remove_prefix(5);
  std::uint16_t* components[] = {&colour.red, &colour.green, &colour.blue};
  for (int i = 0; i < 3; ++i) {
    unsigned value = 0;
    std::size_t n = 0;
    for (; n < text.size() && n < 5; ++n) {
      const char c = text[n];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) break;
      value = value * 16 + static_cast<unsigned>(d);
    }
    if (n == 0 || n > 4) return false;
    // X11's scaling of n digits to 16 bits: value / (16^n - 1) of 65535.
    const unsigned most = (1u << (4 * n)) - 1;
    *components[i] = static_cast<std::uint16_t>(value * 65535u / most);
    text.remove_prefix(n);
    if (i < 2) {
      if (!text.starts_with('/')) return false;
      text.remove_prefix(1);
    }
  }
  if (!text.empty()) return false;
  colour.reported = true;
  return true;
}

}  // namespace

void TerminalKeyDecoder::feed(std::string_view bytes, std::vector<Keystroke>& out) {
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::ground: ground(byte, out); break;
      case State::escape: escape(byte, out); break;
      case State::csi:
      case State::ss3: sequence(byte, out); break;
      case State::linuxFunction:
        state_ = State::ground;
        if (byte >= 'A' && byte <= 'E') {
          emit(pcKeystroke(static_cast<PcKey>(static_cast<int>(PcKey::F1) + (byte - 'A')), {}), out);
        } else if (byte < 0x20 || byte >= 0x7F) {
          ground(byte, out);  // not part of the sequence
        }
        break;
      case State::utf8: utf8(byte, out); break;
      case State::reply:
      case State::replyEscape: replyString(byte, out); break;
    }
  }
}

void TerminalKeyDecoder::timeout(std::vector<Keystroke>& out) {
  const bool bare = parameterCount_ == 0 && !intermediate_;
  if (state_ == State::escape) {
    emit(pcKeystroke(PcKey::Escape, {}), out);
  } else if (state_ == State::ss3 && bare) {  // Esc O and nothing more: Alt-Shift-O
    emit(pcKeystroke(PcKey::O, {.shift = true, .alt = true}), out);
  } else if (state_ == State::csi && bare) {  // Esc [ and nothing more: Alt-[
    emit(pcKeystroke(PcKey::LeftBracket, {.alt = true}), out);
  }
  state_ = State::ground;
}

void TerminalKeyDecoder::ground(std::uint8_t byte, std::vector<Keystroke>& out) {
  if (byte == esc) {
    state_ = State::escape;
  } else if (byte == 0) {
    emit(pcKeystroke(PcKey::Digit2, {.ctrl = true}), out);  // Ctrl-2, Ctrl-Space, Ctrl-@
  } else if (byte == 0x7F) {
    emit(pcKeystroke(PcKey::Backspace, {}), out);  // what terminals send for Backspace
  } else if (byte < 0x80) {
    out.push_back(pcKeystrokeForCharacter(byte));
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    state_ = State::utf8;
    continuationBytes_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    codePoint_ = byte & (0x3Fu >> continuationBytes_);
    minimumCodePoint_ = continuationBytes_ == 1 ? 0x80 : continuationBytes_ == 2 ? 0x800 : 0x10000;
  }
  // Other bytes of 128 and above cannot start a UTF-8 character: dropped.
}

void TerminalKeyDecoder::escape(std::uint8_t byte, std::vector<Keystroke>& out) {
  parameterCount_ = 0;
  overlong_ = intermediate_ = false;
  if (byte == '[') {
    state_ = State::csi;
    return;
  }
  if (byte == 'O') {
    state_ = State::ss3;
    return;
  }
  if ((byte == '_' || byte == 'P' || byte == ']') && expectingReplies_) {  // APC, DCS or OSC: a reply
    state_ = State::reply;
    replyCount_ = 0;
    replyIntroducer_ = static_cast<char>(byte);
    return;
  }
  if (byte == esc) {  // Esc pressed twice: the first is the Esc key
    emit(pcKeystroke(PcKey::Escape, {}), out);
    return;
  }
  state_ = State::ground;
  if (byte >= 0x80) {  // not an Alt combination: Esc, then the character
    emit(pcKeystroke(PcKey::Escape, {}), out);
    ground(byte, out);
    return;
  }
  if (const auto typed = keymap::pcKeyForCharacter(byte)) {
    KeyModifiers mods = typed->mods;
    mods.alt = true;
    emit(pcKeystroke(typed->key, mods), out);
  }
}

void TerminalKeyDecoder::sequence(std::uint8_t byte, std::vector<Keystroke>& out) {
  if (byte >= 0x30 && byte <= 0x3F) {  // parameter bytes
    if (parameterCount_ < maxParameterBytes) {
      parameters_[parameterCount_++] = static_cast<char>(byte);
    } else {
      overlong_ = true;
    }
    return;
  }
  if (byte >= 0x20 && byte <= 0x2F) {  // intermediate bytes
    intermediate_ = true;
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    if (state_ == State::csi && byte == '[' && parameterCount_ == 0 && !intermediate_) {
      state_ = State::linuxFunction;  // the Linux console's F1-F5: CSI [ A-E
      return;
    }
    finishSequence(static_cast<char>(byte), out);
    state_ = State::ground;
    return;
  }
  // A control or 8-bit byte inside a sequence ends it unfinished; the
  // sequence yields nothing and the byte is read as itself.
  state_ = State::ground;
  ground(byte, out);
}

void TerminalKeyDecoder::replyString(std::uint8_t byte, std::vector<Keystroke>& out) {
  if (state_ == State::replyEscape) {
    // ST ends the string. An OSC string also ends at an ESC that another
    // sequence follows: some terminals end a colour reply with a lone ESC
    // (ST without its backslash), and the next reply's ESC is then no Esc
    // key. Any other string so cut short was not a reply.
    if (byte == '\\' || replyIntroducer_ == ']') finishReplyString();
    if (byte == '\\') {
      state_ = State::ground;
    } else if (byte == esc && replyIntroducer_ == ']') {  // the string's ESC alone; this one starts the next sequence
      state_ = State::escape;
    } else {  // the ESC starts the next sequence
      state_ = State::escape;
      escape(byte, out);
    }
    return;
  }
  if (byte == esc) {
    state_ = State::replyEscape;
    return;
  }
  if (byte == 0x07 && replyIntroducer_ == ']') {  // BEL ends an OSC string too
    finishReplyString();
    state_ = State::ground;
    return;
  }
  if (replyCount_ < maxReplyBytes) reply_[replyCount_++] = static_cast<char>(byte);
}

void TerminalKeyDecoder::finishReplyString() {
  // The first bytes of a longer string: no reply asked for is that long.
  const std::string_view text(reply_, static_cast<std::size_t>(replyCount_));
  if (replyIntroducer_ == 'P') {
    finishRenditionReply(text);
    return;
  }
  if (replyIntroducer_ == ']') {
    int entry = 0;
    ReportedColour colour;
    if (parseColourReply(text, entry, colour)) {
      replies_.paletteReply = replies_.paletteReply || entry == 0;  // the entry the first query asks for
      replies_.palette[static_cast<std::size_t>(entry)] = colour;
    }
    return;
  }
  // "G" and the keys of the query ("i=31,..."), ";" and the message: "OK" or
  // an error code.
  if (text.empty() || text.front() != 'G') return;
  const auto semicolon = text.find(';');
  if (semicolon == std::string_view::npos) return;
  replies_.imageReply = true;
  replies_.imageOk = text.substr(semicolon + 1).starts_with("OK");
}

// DECRQSS's answer for the graphic rendition: "1$r", the parameters and
// "m" (or "0$r": not answered). The colour set before the request, 1, 2, 3,
// comes back as "48;2;1;2;3" or with colons, "48:2::1:2:3" (the empty field
// a colour space) or "48:2:1:2:3"; a terminal of fewer colours gives the
// nearest colour of its own, in another form.
void TerminalKeyDecoder::finishRenditionReply(std::string_view text) {
  if (text.starts_with("0$r")) {
    replies_.colourReply = true;
    return;
  }
  if (!text.starts_with("1$r") || !text.ends_with('m')) return;
  replies_.colourReply = true;
  text = text.substr(3, text.size() - 4);
  // The fields, colons and semicolons alike; a colon's group must hold the
  // whole colour.
  std::vector<std::string_view> fields;
  std::vector<bool> afterColon;
  std::size_t start = 0;
  bool colon = false;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ';' || text[i] == ':') {
      fields.push_back(text.substr(start, i - start));
      afterColon.push_back(colon);
      colon = i < text.size() && text[i] == ':';
      start = i + 1;
    }
  }
  for (std::size_t i = 0; i + 4 < fields.size(); ++i) {
    if (fields[i] != "48" || fields[i + 1] != "2" || afterColon[i]) continue;
    std::size_t k = i + 2;
    // With colons, a colour space may come first (empty, or a number).
    if (afterColon[i + 1] && k + 3 < fields.size() && afterColon[k + 3]) ++k;
    if (fields[k] == "1" && fields[k + 1] == "2" && fields[k + 2] == "3") replies_.trueColour = true;
  }
}

// The reports the display asks for; true when the sequence was one.
bool TerminalKeyDecoder::finishReport(char final) {
  std::string_view text(parameters_, static_cast<std::size_t>(parameterCount_));
  const bool privateMarker = text.starts_with('?');
  if (privateMarker) text.remove_prefix(1);
  const auto numbers = reportNumbers(text);
  if (!numbers) return false;
  const auto& n = *numbers;
  if (final == 'c' && privateMarker) {
    replies_.attributes = true;
    replies_.sixel = replies_.sixel || std::find(n.begin() + 1, n.end(), 4) != n.end();
    expectingReplies_ = false;
    return true;
  }
  // Sizes out of range are taken as not reported.
  const auto within = [](int a, int b, int most) { return a >= 1 && a <= most && b >= 1 && b <= most; };
  if (final == 'S' && privateMarker) {
    if (n.size() == 4 && n[0] == 2 && n[1] == 0 && within(n[2], n[3], maxReportedAreaPixels)) {
      replies_.sixelWidth = n[2];
      replies_.sixelHeight = n[3];
    }
    return true;
  }
  if (final == 't' && !privateMarker && n.size() == 3) {
    if (n[0] == 4 && within(n[1], n[2], maxReportedAreaPixels)) {
      replies_.textHeight = n[1];
      replies_.textWidth = n[2];
    } else if (n[0] == 6 && within(n[1], n[2], maxReportedCellPixels)) {
      replies_.cellHeight = n[1];
      replies_.cellWidth = n[2];
    }
    return true;
  }
  return false;
}

void TerminalKeyDecoder::finishSequence(std::uint8_t final, std::vector<Keystroke>& out) {
  if (overlong_ || intermediate_) return;
  if (state_ == State::csi && finishReport(static_cast<char>(final))) return;
  const auto params = parseParameters(std::string_view(parameters_, static_cast<std::size_t>(parameterCount_)));
  if (!params) return;
  const auto& v = params->value;
  const char f = static_cast<char>(final);

  if (state_ == State::ss3) {
    // SS3 carries at most the modifier as its one parameter (older xterms).
    if (params->count > 1) return;
    const auto mods = modifiers(v[0]);
    if (!mods) return;
    if (const auto key = letterKey(f)) {
      emit(pcKeystroke(*key, *mods), out);
    } else if (const auto keypad = applicationKeypadKey(f)) {
      emit(pcKeystroke(*keypad, *mods), out);
    }
    return;
  }

  if (f == '~') {
    if (params->count > 2 || v[0] < 0) return;
    const auto key = tildeKey(v[0]);
    const auto mods = modifiers(params->count == 2 ? v[1] : -1);
    if (key && mods) emit(pcKeystroke(*key, *mods), out);
    return;
  }
  if (f == 'Z') {
    if (params->count > 0 && !(params->count == 1 && v[0] < 0)) return;
    emit(pcKeystroke(PcKey::Tab, {.shift = true}), out);
    return;
  }
  if (const auto key = letterKey(f)) {
    // Alone, or "1;m" with the modifier.
    if (params->count > 2) return;
    if (params->count >= 1 && v[0] >= 0 && v[0] != 1) return;
    const auto mods = modifiers(params->count == 2 ? v[1] : -1);
    if (mods) emit(pcKeystroke(*key, *mods), out);
  }
  // Any other final byte: a sequence no key sends (or a report), consumed.
}

void TerminalKeyDecoder::utf8(std::uint8_t byte, std::vector<Keystroke>& out) {
  if ((byte & 0xC0) != 0x80) {  // the character is cut short: dropped
    state_ = State::ground;
    ground(byte, out);
    return;
  }
  codePoint_ = (codePoint_ << 6) | (byte & 0x3Fu);
  if (--continuationBytes_ > 0) return;
  state_ = State::ground;
  if (codePoint_ < minimumCodePoint_) return;  // an overlong form
  for (std::size_t i = 0; i < codePage437High.size(); ++i) {
    if (codePage437High[i] == codePoint_) {
      out.push_back(pcKeystrokeForCharacter(static_cast<std::uint8_t>(0x80 + i)));
      return;
    }
  }
  // A character the PC's code page does not have: no key types it.
}

}  // namespace firedemo::terminal
