#include "platform/net/telnet_protocol.hpp"

namespace firedemo::net {

using namespace telnet;

std::string_view TelnetProtocol::openingRequests() {
  static constexpr char bytes[] = {
      char(iac), char(will), char(echo),       char(iac), char(will), char(suppressGoAhead),
      char(iac), char(do_),  char(suppressGoAhead), char(iac), char(do_), char(naws),
      char(iac), char(do_),  char(ttype),
  };
  return {bytes, sizeof bytes};
}

void TelnetProtocol::read(std::string_view bytes, std::string& data, std::string& replies) {
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::data:
        if (b == iac) {
          state_ = State::command;
        } else {
          data += c;
        }
        break;
      case State::command:
        afterIac(b, data);
        break;
      case State::option:
        state_ = State::data;
        command(verb_, b, replies);
        break;
      case State::subnegotiation:
        if (b == iac) {
          state_ = State::subnegotiationCommand;
        } else {
          keep(c);
        }
        break;
      case State::subnegotiationCommand:
        if (b == iac) {  // a doubled 255 inside the subnegotiation
          keep(c);
          state_ = State::subnegotiation;
        } else if (b == se) {
          if (!sbOverflow_) subnegotiation();
          sb_.clear();
          state_ = State::data;
        } else {
          // Unterminated: the subnegotiation is dropped and this is a command.
          sb_.clear();
          afterIac(b, data);
        }
        break;
    }
  }
}

// A byte of a subnegotiation, unless it has grown too long (then it is dropped whole).
void TelnetProtocol::keep(char c) {
  if (sb_.size() < maxSubnegotiation) {
    sb_ += c;
  } else {
    sbOverflow_ = true;
  }
}

void TelnetProtocol::afterIac(std::uint8_t b, std::string& data) {
  state_ = State::data;
  if (b == iac) {
    data += static_cast<char>(b);
  } else if (b == sb) {
    sb_.clear();
    sbOverflow_ = false;
    state_ = State::subnegotiation;
  } else if (b >= will && b <= dont) {
    verb_ = b;
    state_ = State::option;
  }
  // Every other command (NOP, go-ahead, interrupt, a stray SE...) means nothing here.
}

void TelnetProtocol::refuse(std::uint8_t verb, std::uint8_t option, std::string& replies) {
  auto& sent = verb == wont ? refusedWill_ : refusedDo_;
  if (sent[option]) return;
  sent[option] = true;
  replies += char(iac);
  replies += char(verb);
  replies += char(option);
}

void TelnetProtocol::command(std::uint8_t verb, std::uint8_t option, std::string& replies) {
  switch (verb) {
    case will:  // the client offers, or agrees to what the server asked
      if (option == naws) {
        sizeAgreed_ = true;
      } else if (option == ttype) {
        if (!typeAgreed_) {
          typeAgreed_ = true;
          const char send[] = {char(iac), char(sb), char(ttype), char(typeSend), char(iac), char(se)};
          replies.append(send, sizeof send);
        }
      } else if (option != suppressGoAhead) {
        refuse(dont, option, replies);
      }
      break;
    case wont:
      if (option == naws) {
        if (!size_) sizeDeclined_ = true;
        if (sizeAgreed_) refuse(dont, option, replies);
        sizeAgreed_ = false;
      } else if (option == ttype) {
        if (!typeKnown_) typeDeclined_ = true;
        if (typeAgreed_) refuse(dont, option, replies);
        typeAgreed_ = false;
      }
      break;
    case do_:  // the server's own offers are echo and no go-ahead
      if (option != echo && option != suppressGoAhead) refuse(wont, option, replies);
      break;
    default:  // DONT: the client refuses; nothing owed
      break;
  }
}

void TelnetProtocol::subnegotiation() {
  if (sb_.empty()) return;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(sb_[i]); };
  if (byte(0) == naws && sb_.size() == 5) {
    const TerminalSize s{byte(1) << 8 | byte(2), byte(3) << 8 | byte(4)};
    if (s.columns < 1 || s.rows < 1 || s.columns > maxTerminalSide || s.rows > maxTerminalSide) {
      ++refusedSizes_;
      return;
    }
    if (size_ != s) sizeChanged_ = true;
    size_ = s;
    sizeDeclined_ = false;
  } else if (byte(0) == ttype && sb_.size() >= 2 && byte(1) == typeIs) {
    std::string name = sb_.substr(2);
    bool plain = !name.empty() && name.size() <= maxTerminalTypeLength;
    for (char& c : name) {
      if (c <= ' ' || c > '~') plain = false;
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    terminalType_ = plain ? name : std::string();
    typeKnown_ = true;
    typeDeclined_ = false;
  }
}

}  // namespace firedemo::net
