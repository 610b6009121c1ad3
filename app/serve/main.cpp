// firedemo-serve: one live fire demo for everyone who connects with telnet
// or ssh (app/serve/server.hpp). The command line is app/serve/serve_options.hpp.

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/serve/serve_options.hpp"
#include "app/serve/server.hpp"
#include "app/serve/ssh_link.hpp"
#include "app/serve/telnet_link.hpp"
#include "platform/net/sockets.hpp"
#include "platform/posix/console.hpp"
#include "platform/posix/io.hpp"
#include "platform/posix/signals.hpp"
#include "services/runtime/run_program.hpp"

namespace {

using namespace firedemo;

void logLine(const std::string& line) { posix::writeAll(2, line + "\n"); }

// Both results count: fwrite may only fill stdio's buffer, and a full disk or closed pipe then
// shows up at the flush.
int show(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return exitNormal;
  std::cerr << "firedemo-serve: cannot write to standard output\n";
  return exitRunTimeError;
}

// Descriptors kept apart from the viewers': the standard ones, the
// listeners, epoll, the end signals' pipe, the reserve and the ssh library's.
constexpr long spareDescriptors = 64;

}  // namespace

// The standard descriptors come first because POSIX hands out the lowest free number: with
// descriptor 2 closed, a listener could get that number and the log lines would go to it.
int main(int argc, char** argv) {
  if (!posix::openClosedStandardDescriptors()) return exitRunTimeError;
  const auto parsed = serve::parseServeOptions({argv + 1, argv + argc});
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    logLine(*problem);
    return exitUsage;
  }
  const serve::ServeOptions& options = std::get<serve::ServeOptions>(parsed);
  if (options.help) return show(serve::serveHelp());
  if (options.version) return show("firedemo-serve " FIREDEMO_VERSION "\n");

  // SIGINT ends the server as SIGTERM does; SIGHUP as in firedemo.
  posix::EndSignals endSignals({SIGTERM, SIGHUP, SIGINT});

  serve::ServerSettings settings;
  // With a limit of 1024 open files the room is 1024 - 64 = 960, so the default of 1000 viewers is
  // cut to 960 and a line says so. A limit of 64 or less still leaves room for one viewer.
  const long openFiles = net::raiseOpenFileLimit();
  const long room = std::max(1L, openFiles - spareDescriptors);
  const long wanted = options.maxViewers.value_or(serve::defaultMaxViewers);
  settings.maxViewers = std::min(wanted, room);
  if (wanted > room)
    logLine("firedemo-serve: at most " + std::to_string(room) + " viewers, to fit the open-file limit (" +
            std::to_string(openFiles) + ")");
  settings.maxPerAddress = options.maxPerAddress;
  settings.framesPerSecond = options.framesPerSecond;
  settings.log = logLine;
  settings.telnet = [](int fd, std::string&) -> std::unique_ptr<serve::Link> {
    return std::make_unique<serve::TelnetLink>(fd);
  };
  // Declared outside the block because the ssh factory below holds a reference to it; it has to
  // live until runServer() returns.
  std::unique_ptr<serve::SshServer> ssh;
  if (!options.ssh.empty()) {
    const std::string path =
        options.hostKey.value_or(serve::defaultHostKeyPath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")));
    // Only the default path can be empty here, since the parser refuses an empty --host-key.
    if (path.empty()) {
      logLine("firedemo-serve: no place for the ssh host key (neither XDG_STATE_HOME nor HOME is set): give --host-key");
      return exitRunTimeError;
    }
    std::string whyNot;
    ssh = serve::SshServer::open(path, whyNot);
    if (!ssh) {
      logLine("firedemo-serve: " + whyNot);
      return exitRunTimeError;
    }
    // Set only when ssh endpoints were given, which is also the only case in which the loop below
    // adds listeners marked as ssh.
    settings.ssh = [&ssh](int fd, std::string& why) { return ssh->accept(fd, why); };
  }

  // Telnet endpoints first, then ssh. Every endpoint must be listening before the server starts:
  // one failure closes the listeners opened so far and ends the program. The loop's `ssh` is a
  // flag that hides the server pointer of the same name.
  for (const bool ssh : {false, true}) {
    for (const net::Endpoint& at : ssh ? options.ssh : options.telnet) {
      std::string whyNot;
      const int fd = net::listenAt(at, whyNot);
      if (fd < 0) {
        logLine("firedemo-serve: cannot listen at " + net::endpointText(at) + ": " + whyNot);
        for (const serve::Listener& l : settings.listeners) close(l.fd);
        return exitRunTimeError;
      }
      // The endpoint is read back from the socket, not copied from the option: for port 0 the
      // system picks the port, and the log line has to show the one viewers can connect to.
      settings.listeners.push_back({fd, ssh, net::localEndpoint(fd)});
      logLine(std::string("firedemo-serve: ") + (ssh ? "ssh" : "telnet") + " at " +
              net::endpointText(settings.listeners.back().at));
    }
  }
  // The listeners' descriptors pass to the server with the settings, and its destructor closes
  // them.
  return serve::runServer(std::move(settings));
}
