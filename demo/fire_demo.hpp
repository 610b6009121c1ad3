#pragma once
// The demo's set-up and frame loop, as an object a host steps one frame at a
// time. A frame is the fire phase, the message-bar phase, the frame boundary
// (where the host shows the screen, keeps its pace and hands over the keys it
// received) and then the key poll. Nothing here blocks: a native program
// loops over frame(), a browser calls it from its own event loop.

#include "services/input/clock.hpp"
#include "services/input/keyboard.hpp"
#include "services/input/random.hpp"
#include "services/screen/screen.hpp"
#include "demo/message_bar.hpp"

namespace firedemo {

// The services the demo draws and reads through, owned by the program.
struct Machine {
  Screen& screen;
  Random& random;
  Clock& clock;
  Keyboard& keyboard;
};

// The host's side of the frame boundary.
class FrameHost {
 public:
  virtual ~FrameHost() = default;
  // Called once a frame, at the frame boundary: after the frame's drawing
  // and before its key poll, so the screen holds the finished frame. The
  // host presents it, keeps its pace and moves the keystrokes its device
  // received into `keys`. Returning false ends the run here (the window was
  // closed, an end signal came); the key poll is then not made.
  virtual bool atFrameBoundary(const Screen& screen, KeystrokeQueue& keys) = 0;
};

// A host that shows nothing and never ends the run: for recordings, tests
// and benchmarks.
class HeadlessFrameHost final : public FrameHost {
 public:
  bool atFrameBoundary(const Screen&, KeystrokeQueue&) override { return true; }
};

// Why the frames stopped.
enum class DemoEnd {
  running,      // not ended yet
  spaceBar,     // a key poll yielded a single space
  inputEnded,   // redirected standard input ran out: a normal end
  inputFailed,  // redirected standard input could not be read
  host,         // the host ended it at a frame boundary
};

class FireDemo {
 public:
  FireDemo(Machine machine, FrameHost& host) : machine_(machine), host_(host) {}
  FireDemo(const FireDemo&) = delete;
  FireDemo& operator=(const FireDemo&) = delete;

  // Set-up: the message table, the mode switch (which opens the screen's
  // display unless the program opened it), the fuel line and the seed from
  // the clock. Called once, before the first frame; a second call stops the
  // program with a message.
  void start();

  // One frame. Returns true while the demo goes on, false once it has ended
  // (then end() says why); further calls do nothing. Before start() it stops
  // the program with a message.
  bool frame();

  DemoEnd end() const { return end_; }
  long framesRun() const { return frames_; }
  const MessageBar& messageBar() const { return bar_; }
  const Screen& screen() const { return machine_.screen; }

 private:
  Machine machine_;
  FrameHost& host_;
  MessageBar bar_;
  DemoEnd end_ = DemoEnd::running;
  long frames_ = 0;
  bool started_ = false;
};

}  // namespace firedemo
