#pragma once
// A telnet viewer: the negotiation of app/serve/link.hpp over
// platform/net/telnet_protocol.hpp.

#include "app/serve/link.hpp"
#include "platform/net/telnet_protocol.hpp"

namespace firedemo::serve {

// 24-bit colour for a terminal type (lower case) or a COLORTERM value.
bool trueColourTerminal(std::string_view type, std::string_view colorterm);

class TelnetLink final : public Link {
 public:
  explicit TelnetLink(int fd);
  ~TelnetLink() override;
  int fd() const override { return fd_; }
  const char* protocol() const override { return "telnet"; }
  bool telnetForm() const override { return true; }
  bool receive(ViewerTerminal& terminal, std::string& why) override;
  std::string takeReplies() override;
  long send(std::string_view bytes, std::string& why) override;
  void finish() override;

 private:
  int fd_;
  net::TelnetProtocol protocol_;
  std::string replies_, data_;
};

}  // namespace firedemo::serve
