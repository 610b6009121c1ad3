#pragma once
// A viewer's connection, telnet or ssh, as the server drives it: bytes in
// when its socket is readable, bytes out without ever waiting, and what the
// viewer's terminal turned out to be.

#include <cstddef>
#include <string>
#include <string_view>

#include "app/serve/shared_frames.hpp"

namespace firedemo::serve {

// What the viewer's side has told so far.
struct ViewerTerminal {
  PictureKind kind;       // its size and colours
  std::string type;       // its terminal type, lower case; empty when not told
  bool known = false;     // the negotiation is over: the viewer may start
  bool resized = false;   // set by the link at each new size once known
  bool spaceBar = false;  // the viewer pressed the space bar
};

class Link {
 public:
  virtual ~Link() = default;
  virtual int fd() const = 0;
  virtual const char* protocol() const = 0;
  // The chunks go out in their telnet form.
  virtual bool telnetForm() const = 0;

  // Reads what arrived and updates `terminal`. False when the connection
  // ended or failed, with the reason in `why`.
  virtual bool receive(ViewerTerminal& terminal, std::string& why) = 0;

  // Bytes the link itself owes the peer (negotiation answers), sent before
  // anything else; taken by the caller.
  virtual std::string takeReplies() { return {}; }

  // Sends what can go at once of `bytes`: the count taken, 0 when nothing
  // can go now, -1 when the connection failed (`why` set).
  virtual long send(std::string_view bytes, std::string& why) = 0;

  // Something arrived while sending (the link reads as it writes): to be
  // taken with receive() though the socket may have nothing more to read.
  virtual bool news() const { return false; }

  // Bytes taken by send() that still wait for the socket; the socket is to
  // be watched for room while true.
  virtual bool backlog() const { return false; }
  // Gives the socket room: pushes out what backlog() holds. False on failure.
  virtual bool flush(std::string& why) {
    (void)why;
    return true;
  }

  // Before the socket closes, with everything sent: ends the session as the
  // protocol does. Never waits.
  virtual void finish() {}
};

}  // namespace firedemo::serve
