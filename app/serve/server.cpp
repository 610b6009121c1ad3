/*
 * Runs one fire demo and shares its frames among all connected viewers, on a single thread around
 * epoll. run() draws a frame when it is due, checks deadlines once a second, and otherwise waits
 * for events, which lead to accept(), readable() or flush(). Bytes for a viewer pass through its
 * queue, and flush() moves them to its link as far as the socket takes them. Closing a viewer only
 * marks it; the loop frees it later, at a point where no event or caller still refers to it. An
 * end signal leads to farewell(), which gives the viewers a limited time to take their last bytes.
 */
#include "app/serve/server.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>

#include "common/pacer.hpp"
#include "demo/fire_demo.hpp"
#include "platform/headless/headless_display.hpp"
#include "platform/posix/signals.hpp"
#include "platform/terminal/terminal_modes.hpp"

namespace firedemo::serve {
namespace {

// A viewer moves only forward through these, and may go from negotiating straight to leaving.
enum class Phase { negotiating, watching, leaving };

struct Viewer {
  std::uint64_t id = 0;
  std::unique_ptr<Link> link;
  net::Endpoint peer;
  Phase phase = Phase::negotiating;
  // `deadline` first limits the negotiation and is set anew on leaving; while watching,
  // `lastTaken` is what counts. `started` keeps its zero value until the viewer is started or told
  // to leave.
  SteadyClock::time_point opened, started, deadline, lastTaken;
  ViewerTerminal terminal;
  FrameQueue queue;
  // Null until start(), so a viewer that never got as far as watching belongs to no group.
  PictureGroup* group = nullptr;
  bool watchingOutput = false;
  bool finished = false;  // the protocol's end sent
  bool closed = false;  // closed, to be freed at the end of the round
  std::string why;  // why it is leaving
  Viewer(std::unique_ptr<Link> l, bool telnet) : link(std::move(l)), queue(telnet) {}
};

// epoll's tags: the listeners' index, the end signals' wake-up, else a viewer's id.
constexpr std::uint64_t wakeTag = ~std::uint64_t{0};
// The top bit marks a listener, with its index in the lower bits: listener 2 has the tag 2^63 + 2.
// Viewer ids count up from 1 and stay below that bit.
constexpr std::uint64_t listenerTag = std::uint64_t{1} << 63;

constexpr int socketSendBuffer = 64 * 1024;

std::string seconds(SteadyClock::duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(d).count());
  return text;
}

class Server {
 public:
  explicit Server(ServerSettings settings);
  ~Server();
  int run();

 private:
  void accept(const Listener& listener);
  void refuse(int fd);
  void readable(Viewer& v);
  void flush(Viewer& v);
  void start(Viewer& v);
  void regroup(Viewer& v);
  void leave(Viewer& v, const std::string& why, std::string_view lastWords);
  void close(Viewer& v, const std::string& why);
  void watchOutput(Viewer& v, bool on);
  void nextFrame();
  void checkDeadlines();
  void farewell();
  Viewer* find(std::uint64_t id) {
    const auto it = viewers_.find(id);
    return it == viewers_.end() ? nullptr : it->second.get();
  }
  void log(const std::string& line) {
    if (settings_.log) settings_.log(line);
  }
  std::string name(const Viewer& v) const {
    return std::string(v.link->protocol()) + " " + net::endpointText(v.peer);
  }

  ServerSettings settings_;
  int epoll_ = -1;
  int reserve_ = -1;  // a descriptor given up to refuse a viewer when none is left
  // The time of the current round, read before the work that is due and again after each wait; the
  // handlers compare with this instead of asking the clock.
  SteadyClock::time_point now_;
  std::uint64_t nextId_ = 1;
  std::unordered_map<std::uint64_t, std::unique_ptr<Viewer>> viewers_;
  // Counts the viewers not yet closed for each address. An entry is erased when it reaches zero,
  // so the map does not grow with each address ever seen.
  std::unordered_map<std::string, long> perAddress_;
  std::vector<std::uint64_t> closing_;

  headless::HeadlessDisplay display_;
  Screen screen_{display_};
  Random random_;
  SystemClock systemClock_;
  FixedClock fixedClock_;
  Keyboard keyboard_;
  HeadlessFrameHost host_;
  // Declared after the screen, clocks, keyboard and host, because members are built in order of
  // declaration and the demo is given references to these.
  FireDemo demo_{{screen_, random_, settings_.seedSeconds ? static_cast<Clock&>(fixedClock_) : systemClock_, keyboard_},
                 host_};
  SharedFrames frames_;
};

// `settings_` is declared before `fixedClock_`, so the seed is read from the member after the
// move, not from the emptied parameter.
Server::Server(ServerSettings settings) : settings_(std::move(settings)), fixedClock_(settings_.seedSeconds.value_or(0.0f)) {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  reserve_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  for (std::size_t i = 0; i < settings_.listeners.size(); ++i) {
    epoll_event e{EPOLLIN, {.u64 = listenerTag | i}};
    epoll_ctl(epoll_, EPOLL_CTL_ADD, settings_.listeners[i].fd, &e);
  }
  if (const int wake = posix::EndSignals::wakeDescriptor(); wake >= 0) {
    epoll_event e{EPOLLIN, {.u64 = wakeTag}};
    epoll_ctl(epoll_, EPOLL_CTL_ADD, wake, &e);
  }
}

Server::~Server() {
  // Viewers and their links go first, while the ssh server in main() and the epoll descriptor
  // still exist.
  viewers_.clear();
  for (const Listener& l : settings_.listeners) ::close(l.fd);
  if (reserve_ >= 0) ::close(reserve_);
  ::close(epoll_);
}

void Server::refuse(int fd) {
  (void)send(fd, refusalLine.data(), refusalLine.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  ::close(fd);
}

void Server::accept(const Listener& listener) {
  // A few at a time, so a crowd arriving does not hold up the frames.
  for (int i = 0; i < 64; ++i) {
    net::Endpoint peer;
    int fd = net::acceptConnection(listener.fd, peer);
    if (fd < 0) {
      if ((errno == EMFILE || errno == ENFILE) && reserve_ >= 0) {
        // No descriptor left: the reserve makes room to tell one viewer so.
        ::close(reserve_);
        // The freed number lets the waiting connection be accepted, told and closed; only then is
        // the reserve opened again, ready for the next time.
        fd = net::acceptConnection(listener.fd, peer);
        if (fd >= 0) refuse(fd);
        reserve_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
      }
      return;
    }
    // Indexing creates a zero entry for a new address, which is why both ways out below erase it
    // again when no viewer was added.
    long& fromThere = perAddress_[peer.address];
    if (static_cast<long>(viewers_.size()) >= settings_.maxViewers || fromThere >= settings_.maxPerAddress) {
      if (fromThere == 0) perAddress_.erase(peer.address);
      refuse(fd);
      continue;
    }
    // The kernel holds a few frames at most for a viewer: one that falls
    // behind skips frames here rather than watching the past.
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &socketSendBuffer, sizeof socketSendBuffer);
    std::string whyNot;
    std::unique_ptr<Link> link = (listener.ssh ? settings_.ssh : settings_.telnet)(fd, whyNot);
    if (!link) {
      if (fromThere == 0) perAddress_.erase(peer.address);
      log("firedemo-serve: " + net::endpointText(peer) + ": " + whyNot);
      continue;
    }
    ++fromThere;
    const bool telnet = link->telnetForm();
    auto v = std::make_unique<Viewer>(std::move(link), telnet);
    v->id = nextId_++;
    v->peer = peer;
    v->opened = now_;
    v->deadline = now_ + negotiationTime;
    v->lastTaken = now_;
    // The tag is the id, not a pointer, so an event for a viewer already freed finds nothing in
    // the map instead of freed memory.
    epoll_event e{EPOLLIN, {.u64 = v->id}};
    epoll_ctl(epoll_, EPOLL_CTL_ADD, v->link->fd(), &e);
    Viewer& added = *viewers_.emplace(v->id, std::move(v)).first->second;
    // Sends what the link has to say first, without waiting for the peer. `v` is empty after the
    // move, hence the reference to the stored viewer.
    flush(added);
  }
}

// Room to write is watched only while bytes wait: epoll is level-triggered here, and an idle
// socket, which nearly always has room, would end every wait at once.
void Server::watchOutput(Viewer& v, bool on) {
  if (v.watchingOutput == on) return;
  v.watchingOutput = on;
  const std::uint32_t events = on ? EPOLLIN | EPOLLOUT : EPOLLIN;
  epoll_event e{events, {.u64 = v.id}};
  epoll_ctl(epoll_, EPOLL_CTL_MOD, v.link->fd(), &e);
}

void Server::readable(Viewer& v) {
  std::string why;
  if (!v.link->receive(v.terminal, why)) {
    // A peer that hangs up while leaving is expected, so the reason already recorded is kept.
    close(v, v.phase == Phase::leaving ? v.why : why);
    return;
  }
  if (v.phase == Phase::leaving) return;
  if (v.terminal.spaceBar) {
    leave(v, "the space bar", {});
    return;
  }
  if (v.phase == Phase::negotiating && v.terminal.known) {
    start(v);
  } else if (v.phase == Phase::watching && v.terminal.resized) {
    v.terminal.resized = false;
    regroup(v);
  }
  // Reading may have produced negotiation answers or, through start(), the first terminal bytes;
  // this sends them in the same round.
  flush(v);
}

// The take-over bytes are queued before any frame can be, since nextFrame() offers frames only to
// viewers that are watching.
void Server::start(Viewer& v) {
  v.phase = Phase::watching;
  v.started = now_;
  v.lastTaken = now_;
  v.group = &frames_.join(v.terminal.kind);
  v.queue.push(std::make_shared<const Chunk>(std::string(terminal::terminalTakeOverBytes), Chunk::Kind::terminal));
  v.queue.wantWhole();
  const PictureKind& k = v.terminal.kind;
  log("firedemo-serve: " + name(v) + " opened: " + (v.terminal.type.empty() ? "unknown" : v.terminal.type) + ", " +
      std::to_string(k.columns) + "x" + std::to_string(k.rows) + ", " + (k.trueColour ? "24-bit" : "256") +
      " colours");
}

void Server::regroup(Viewer& v) {
  frames_.leave(*v.group);
  v.group = &frames_.join(v.terminal.kind);
  v.queue.wantWhole();
}

// May close the viewer, and may call readable(), which can call back here. Callers therefore have
// to look at `closed` before going on with it; the object itself stays until the round's clean-up.
void Server::flush(Viewer& v) {
  if (v.closed) return;
  if (std::string replies = v.link->takeReplies(); !replies.empty())
    v.queue.push(std::make_shared<const Chunk>(std::move(replies), Chunk::Kind::protocol));
  std::string why;
  // Bytes the link has already taken go out before new ones from the queue; the loop below stops
  // as soon as the link holds some back again.
  if (v.link->backlog() && !v.link->flush(why)) {
    close(v, why);
    return;
  }
  while (!v.queue.empty() && !v.link->backlog()) {
    const long n = v.link->send(v.queue.next(), why);
    if (n < 0) {
      close(v, why);
      return;
    }
    // The socket is full: the rest stays queued, and watchOutput() below asks epoll to report when
    // there is room.
    if (n == 0) break;
    v.queue.sent(static_cast<std::size_t>(n));
    v.lastTaken = now_;
  }
  const bool waiting = !v.queue.empty() || v.link->backlog();
  // With nothing waiting the viewer is not behind, so the idle time counts from the last moment it
  // was up to date.
  if (!waiting) v.lastTaken = now_;
  if (v.phase == Phase::leaving && !waiting && !v.finished) {
    // All said: the protocol's own end, then the peer closes or the deadline does.
    v.finished = true;
    v.link->finish();
  }
  watchOutput(v, waiting);
  // What arrived during sending has already left the socket, so epoll might not report it; it is
  // read now.
  if (v.link->news()) readable(v);
}

void Server::leave(Viewer& v, const std::string& why, std::string_view lastWords) {
  if (v.phase == Phase::leaving) return;
  std::string bytes;
  // Only a watching viewer's terminal was taken over, so only that one is given back.
  if (v.phase == Phase::watching) bytes = terminal::terminalRestoreBytes;
  bytes += lastWords;
  // Pending frames are dropped so that a slow viewer gets the restoring bytes and last words
  // within the two seconds it has left.
  v.queue.dropFrames();
  if (!bytes.empty()) v.queue.push(std::make_shared<const Chunk>(std::move(bytes), Chunk::Kind::terminal));
  if (v.phase == Phase::negotiating) v.started = now_;
  v.phase = Phase::leaving;
  v.why = why;
  v.deadline = now_ + std::chrono::seconds(2);
  flush(v);
}

// Repeated calls do nothing, so the address count falls once per viewer. The link lives on until
// the viewer is erased, which lets functions further up the call chain still use it.
void Server::close(Viewer& v, const std::string& why) {
  if (v.closed) return;
  v.closed = true;
  if (v.started != SteadyClock::time_point{} && v.group) {
    log("firedemo-serve: " + name(v) + " closed after " + seconds(now_ - v.started) + ", " +
        std::to_string(v.queue.framesQueued()) + " frames (" + std::to_string(v.queue.framesSkipped()) +
        " skipped): " + why);
  }
  if (v.group) frames_.leave(*v.group);
  epoll_ctl(epoll_, EPOLL_CTL_DEL, v.link->fd(), nullptr);
  if (const auto it = perAddress_.find(v.peer.address); it != perAddress_.end() && --it->second <= 0)
    perAddress_.erase(it);
  closing_.push_back(v.id);  // freed once no event of this round refers to it
}

// The demo is drawn once however many viewers there are. A close during the loop leaves the map as
// it is, so the iteration stays valid.
void Server::nextFrame() {
  demo_.frame();
  frames_.newFrame(screen_.pixels(), screen_.palette());
  for (auto& [id, v] : viewers_) {
    if (v->phase != Phase::watching || v->closed) continue;
    const bool wasEmpty = v->queue.empty();
    if (v->queue.offer(*v->group)) {
      // The viewer had nothing to take until now, so its idle time starts with this frame.
      if (wasEmpty) v->lastTaken = now_;
      flush(*v);
    }
  }
}

// Runs about once a second, so a viewer can outlast its deadline by roughly that long. A watching
// viewer is closed for idleness only when bytes are waiting for it.
void Server::checkDeadlines() {
  for (auto& [id, v] : viewers_) {
    if (v->closed) continue;
    if (v->phase == Phase::negotiating && now_ >= v->deadline) {
      close(*v, "no terminal size and type within 10 s");
    } else if (v->phase == Phase::leaving && now_ >= v->deadline) {
      close(*v, v->why);
    } else if (v->phase == Phase::watching && (!v->queue.empty() || v->link->backlog()) &&
               now_ - v->lastTaken >= idleTime) {
      close(*v, "took nothing for 30 s");
    }
  }
}

void Server::farewell() {
  for (auto& [id, v] : viewers_)
    if (!v->closed) leave(*v, "the server stopped", goodbyeLine);
  // The viewers take their last bytes and close; whoever has not by the
  // deadline is closed.
  const auto end = now_ + farewellTime;
  epoll_event events[256];
  while (true) {
    for (const std::uint64_t id : closing_) viewers_.erase(id);
    closing_.clear();
    now_ = SteadyClock::now();
    if (viewers_.empty() || now_ >= end) break;
    // checkDeadlines() does not run here, so `end` alone limits the wait. Rounding up matters: 0.4
    // ms cut to 0 would make the loop spin until the time is reached.
    const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now_).count());
    const int n = epoll_wait(epoll_, events, 256, ms);
    now_ = SteadyClock::now();
    for (int i = 0; i < n; ++i) {
      const std::uint64_t tag = events[i].data.u64;
      if (tag == wakeTag || (tag & listenerTag)) continue;
      Viewer* v = find(tag);
      if (v && !v->closed && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) readable(*v);
      if (v && !v->closed && (events[i].events & EPOLLOUT)) flush(*v);
    }
  }
  for (auto& [id, v] : viewers_) close(*v, v->why);
  viewers_.clear();
  closing_.clear();
}

int Server::run() {
  now_ = SteadyClock::now();
  demo_.start();
  Pacer pacer(settings_.framesPerSecond);
  // Due at once, so the first frame is drawn before the first wait.
  auto frameDue = now_;
  auto deadlinesDue = now_ + std::chrono::seconds(1);
  epoll_event events[256];
  while (posix::EndSignals::received() == 0) {
    now_ = SteadyClock::now();
    if (now_ >= frameDue) {
      nextFrame();
      // Takes the time after drawing, not `now_`, so the pacer sees how long the frame took.
      frameDue = pacer.nextFrameStart(SteadyClock::now());
    }
    if (now_ >= deadlinesDue) {
      checkDeadlines();
      deadlinesDue = now_ + std::chrono::seconds(1);
    }
    // The last round's events are all handled and the next are not yet fetched, so nothing refers
    // to these viewers any more.
    for (const std::uint64_t id : closing_) viewers_.erase(id);
    closing_.clear();
    const auto wake = std::min(frameDue, deadlinesDue);
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - SteadyClock::now()).count();
    const int n = epoll_wait(epoll_, events, 256, static_cast<int>(std::max<long long>(wait, 0)));
    now_ = SteadyClock::now();
    for (int i = 0; i < n; ++i) {
      const std::uint64_t tag = events[i].data.u64;
        // Tested before the listeners because the wake tag has all bits set, the listener bit
        // included.
        if (tag == wakeTag) continue;
      if (tag & listenerTag) {
        accept(settings_.listeners[tag & ~listenerTag]);
        continue;
      }
      Viewer* v = find(tag);
      if (!v || v->closed) continue;
      if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) readable(*v);
      // readable() may have closed the viewer, so `closed` is asked again before writing.
      if (!v->closed && (events[i].events & EPOLLOUT)) flush(*v);
    }
  }
  farewell();
  return 0;
}

}  // namespace

// Returns after an end signal and the farewell; the server's destructor then closes the listeners.
int runServer(ServerSettings settings) {
  Server server(std::move(settings));
  return server.run();
}

}  // namespace firedemo::serve
