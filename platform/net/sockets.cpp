#include "platform/net/sockets.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/resource.h>
#include <unistd.h>

#include "common/parse.hpp"

namespace firedemo::net {

std::optional<Endpoint> parseEndpoint(const std::string& text) {
  Endpoint e;
  std::string port = text;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find("]:");
    if (close == std::string::npos) return std::nullopt;
    e.address = text.substr(1, close - 1);
    port = text.substr(close + 2);
    in6_addr a6;
    if (inet_pton(AF_INET6, e.address.c_str(), &a6) != 1) return std::nullopt;
  } else if (const auto colon = text.rfind(':'); colon != std::string::npos) {
    e.address = text.substr(0, colon);
    port = text.substr(colon + 1);
    in_addr a4;
    if (inet_pton(AF_INET, e.address.c_str(), &a4) != 1) return std::nullopt;
  }
  const auto number = parseWhole(port, 0, 65535);
  if (!number) return std::nullopt;
  e.port = static_cast<int>(*number);
  return e;
}

std::string endpointText(const Endpoint& e) {
  const bool six = e.address.find(':') != std::string::npos;
  return (six ? "[" + e.address + "]" : e.address) + ":" + std::to_string(e.port);
}

int listenAt(const Endpoint& where, std::string& whyNot) {
  const bool six = where.address.find(':') != std::string::npos;
  sockaddr_storage address{};
  socklen_t length = 0;
  if (six) {
    auto& a = reinterpret_cast<sockaddr_in6&>(address);
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<std::uint16_t>(where.port));
    inet_pton(AF_INET6, where.address.c_str(), &a.sin6_addr);
    length = sizeof a;
  } else {
    auto& a = reinterpret_cast<sockaddr_in&>(address);
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(where.port));
    inet_pton(AF_INET, where.address.c_str(), &a.sin_addr);
    length = sizeof a;
  }
  const int fd = socket(six ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    whyNot = std::strerror(errno);
    return -1;
  }
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (six) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(fd, SOMAXCONN) != 0) {
    whyNot = std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

Endpoint peerEndpoint(const sockaddr_storage& peer) {
  Endpoint e;
  char text[INET6_ADDRSTRLEN] = "";
  if (peer.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(peer);
    inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    e.port = ntohs(a.sin6_port);
  } else {
    const auto& a = reinterpret_cast<const sockaddr_in&>(peer);
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    e.port = ntohs(a.sin_port);
  }
  e.address = text;
  return e;
}

Endpoint localEndpoint(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return peerEndpoint(address);
}

int acceptConnection(int listener, Endpoint& peer) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) peer = peerEndpoint(address);
  return fd;
}

long raiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  return limit.rlim_cur == RLIM_INFINITY ? 1L << 20 : static_cast<long>(limit.rlim_cur);
}

}  // namespace firedemo::net
