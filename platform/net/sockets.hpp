#pragma once
// TCP for a server: where to listen ("[ADDR:]PORT", ADDR a numeric IPv4
// address or a bracketed IPv6 one, 127.0.0.1 when left out), listening
// sockets that never block, a peer's address as text, and the open-file
// limit.

#include <optional>
#include <string>
#include <sys/socket.h>

namespace firedemo::net {

struct Endpoint {
  std::string address = "127.0.0.1";  // numeric, without brackets
  int port = 0;                       // 0: any free port
};

// "[ADDR:]PORT"; nullopt when it is not one.
std::optional<Endpoint> parseEndpoint(const std::string& text);

// "ADDR:PORT", an IPv6 address in brackets.
std::string endpointText(const Endpoint& e);

// A non-blocking listening socket at `where` (an IPv6 one for IPv6 only);
// -1 with the reason in `whyNot`.
int listenAt(const Endpoint& where, std::string& whyNot);

// The address a socket is bound to.
Endpoint localEndpoint(int fd);

// A peer's address and port from accept(2).
Endpoint peerEndpoint(const sockaddr_storage& peer);

// Accepts one connection, non-blocking and closed on exec; -1 when none
// is waiting or accept failed (errno says which).
int acceptConnection(int listener, Endpoint& peer);

// Raises the soft limit on open files to the hard limit; the limit then.
long raiseOpenFileLimit();

}  // namespace firedemo::net
