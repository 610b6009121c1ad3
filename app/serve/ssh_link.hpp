#pragma once
// An ssh viewer, on libssh's server side in non-blocking mode, driven by the
// server's event loop: any user name with the `none` method (or
// keyboard-interactive with no prompts), one session channel with a pty,
// and the shell request starts the viewer. Every other channel, request and
// forwarding is refused; nothing is ever run.

#include <memory>
#include <string>

#include "app/serve/link.hpp"

namespace firedemo::serve {

// The server's side shared by every ssh viewer: its host key.
class SshServer {
 public:
  // Loads the host key at `hostKeyPath` (made first when missing: Ed25519,
  // mode 0600, its folders 0700). Null, with the one line to print, when
  // the key cannot be had or others can read it.
  static std::unique_ptr<SshServer> open(const std::string& hostKeyPath, std::string& whyNot);
  ~SshServer();

  // The link of an accepted connection, which it owns from then on; null,
  // with the reason, when libssh refuses it.
  std::unique_ptr<Link> accept(int fd, std::string& whyNot);

 private:
  struct Bind;
  explicit SshServer(std::unique_ptr<Bind> bind);
  std::unique_ptr<Bind> bind_;
};

// Where the host key is kept unless --host-key says: under $XDG_STATE_HOME
// (else ~/.local/state); empty when neither that nor HOME is set.
std::string defaultHostKeyPath(const char* xdgStateHome, const char* home);

}  // namespace firedemo::serve
