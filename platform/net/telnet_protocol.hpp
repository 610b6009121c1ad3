#pragma once
// The server's side of a telnet connection (RFC 854 and 855): the options it
// asks for at the start, the client's answers read from the bytes as they
// arrive (a command or subnegotiation may be split across reads anywhere),
// the window size (NAWS, RFC 1073) and the terminal type (TTYPE, RFC 1091)
// taken from them, and the answers the server owes. The server offers to
// echo and to suppress go-ahead, so the client sends each key as it is typed
// and shows nothing itself; every other option is refused.
//
// What a client sends is bounded: a subnegotiation longer than
// maxSubnegotiation is dropped whole, sizes outside 1 to maxTerminalSide are
// not taken, and each option is refused at most once each way, so the
// answers owed never exceed a fixed amount whatever arrives.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace firedemo::net {

inline constexpr std::size_t maxSubnegotiation = 512;
inline constexpr int maxTerminalSide = 1000;
// Longer terminal type names are not believed (RFC 1091 allows 40).
inline constexpr std::size_t maxTerminalTypeLength = 40;

namespace telnet {
inline constexpr std::uint8_t se = 240, nop = 241, sb = 250, will = 251, wont = 252, do_ = 253, dont = 254,
                              iac = 255;
inline constexpr std::uint8_t echo = 1, suppressGoAhead = 3, ttype = 24, naws = 31;
inline constexpr std::uint8_t typeIs = 0, typeSend = 1;
}  // namespace telnet

struct TerminalSize {
  int columns = 0, rows = 0;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

class TelnetProtocol {
 public:
  // What the server sends first: WILL ECHO, WILL SUPPRESS-GO-AHEAD,
  // DO SUPPRESS-GO-AHEAD, DO NAWS, DO TTYPE.
  static std::string_view openingRequests();

  // Reads the next bytes from the client: the data (the keys typed, IAC IAC
  // as one 255) goes to `data`, the answers owed to the client to `replies`.
  void read(std::string_view bytes, std::string& data, std::string& replies);

  // The last size the client reported within bounds; none yet.
  std::optional<TerminalSize> size() const { return size_; }
  // True once each time a new size within bounds was reported.
  bool takeSizeChange() {
    const bool changed = sizeChanged_;
    sizeChanged_ = false;
    return changed;
  }
  // How many reports were out of bounds (not taken).
  int refusedSizes() const { return refusedSizes_; }
  // The client will not report its size (WONT NAWS).
  bool sizeDeclined() const { return sizeDeclined_; }

  // The terminal type, in lower case; empty when the client sent none or
  // one that is not a plain name.
  const std::string& terminalType() const { return terminalType_; }
  bool typeKnown() const { return typeKnown_; }
  // The client will not tell its type (WONT TTYPE).
  bool typeDeclined() const { return typeDeclined_; }

  // Both answers are in: the size and the type each given or declined.
  bool negotiated() const { return (size_ || sizeDeclined_) && (typeKnown_ || typeDeclined_); }

 private:
  enum class State : std::uint8_t { data, command, option, subnegotiation, subnegotiationCommand };
  void keep(char c);
  void afterIac(std::uint8_t b, std::string& data);
  void command(std::uint8_t verb, std::uint8_t option, std::string& replies);
  void subnegotiation();
  void refuse(std::uint8_t verb, std::uint8_t option, std::string& replies);

  State state_ = State::data;
  std::uint8_t verb_ = 0;
  std::string sb_;
  bool sbOverflow_ = false;
  std::array<bool, 256> refusedWill_{}, refusedDo_{};  // WONT, DONT sent
  bool sizeAgreed_ = false, typeAgreed_ = false;
  std::optional<TerminalSize> size_;
  bool sizeChanged_ = false, sizeDeclined_ = false;
  int refusedSizes_ = 0;
  std::string terminalType_;
  bool typeKnown_ = false, typeDeclined_ = false;
};

}  // namespace firedemo::net
