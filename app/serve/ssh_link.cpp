/*
 * Serves viewers over ssh with libssh in non-blocking mode. SshServer::open checks or makes the
 * host key at the start, and accept() then turns a connected descriptor into an SshLink. The
 * link's receive() and flush() drive the handshake and the session, and libssh calls the static
 * callbacks from inside such calls to note what the client asked for. report() copies those notes
 * to the caller's ViewerTerminal, which becomes known once the client has a terminal and a shell.
 * send() takes bytes only while libssh holds none unsent, so a slow client's data waits with the
 * caller.
 */
#include "app/serve/ssh_link.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/serve/telnet_link.hpp"
#include "platform/net/telnet_protocol.hpp"

namespace firedemo::serve {
namespace {

// What one write hands libssh at most: its own buffer holds no more than
// this (and its framing) for a viewer, whatever the client's window.
constexpr std::size_t largestWrite = 32 * 1024;
constexpr std::size_t largestColorterm = 32;

bool sizeWithinBounds(int columns, int rows) {
  return columns >= 1 && rows >= 1 && columns <= net::maxTerminalSide && rows <= net::maxTerminalSide;
}

// Cleans a name the client sent: null gives an empty string, and text longer than `most` is cut. A
// space, control character or byte above '~' within that length empties the whole result, so
// "XTerm" gives "xterm" but "xterm 1" gives "".
std::string lowerCase(const char* s, std::size_t most) {
  std::string out;
  for (; s && *s && out.size() < most; ++s) {
    const char c = *s;
    if (c <= ' ' || c > '~') return {};
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

// Owns the session, and through it the socket. libssh keeps pointers to this object and to its two
// callback structs, so a link must stay at one address for its whole life.
class SshLink final : public Link {
 public:
  explicit SshLink(ssh_session session);
  ~SshLink() override;
  int fd() const override { return fd_; }
  const char* protocol() const override { return "ssh"; }
  bool telnetForm() const override { return false; }
  bool receive(ViewerTerminal& terminal, std::string& why) override;
  long send(std::string_view bytes, std::string& why) override;
  bool news() const override { return news_; }
  bool backlog() const override { return backlog_; }
  bool flush(std::string& why) override;
  void finish() override;

 private:
  bool pump(std::string& why);
  void report(ViewerTerminal& terminal);

  // A client is let in on its plain "none" request; no name or password is looked at.
  static int authNone(ssh_session, const char*, void*) { return SSH_AUTH_SUCCESS; }
  static int message(ssh_session, ssh_message m, void*);
  static ssh_channel openSession(ssh_session, void* self);
  static int pty(ssh_session, ssh_channel, const char* term, int columns, int rows, int, int, void* self);
  static int windowChange(ssh_session, ssh_channel, int columns, int rows, int, int, void* self);
  static int shell(ssh_session, ssh_channel, void* self);
  static int env(ssh_session, ssh_channel, const char* name, const char* value, void* self);
  static int refuseCommand(ssh_session, ssh_channel, const char*, void*) { return 1; }
  static int data(ssh_session, ssh_channel, void* bytes, std::uint32_t length, int, void* self);
  static void ended(ssh_session, ssh_channel, void* self);

  ssh_session session_;
  int fd_;
  // Null until the key exchange is done; pump() makes it then.
  ssh_event event_ = nullptr;
  // Null until the client opens a session channel.
  ssh_channel channel_ = nullptr;
  ssh_server_callbacks_struct serverCallbacks_{};
  ssh_channel_callbacks_struct channelCallbacks_{};
  bool exchanged_ = false;  // the key exchange is done
  bool news_ = false;       // a callback changed something since the last report
  bool backlog_ = true;     // libssh holds bytes the socket has not taken (at first: the banner, not yet sent)
  // report() clears resized_; the others stay set once they are set.
  bool pty_ = false, shell_ = false, spaceBar_ = false, ended_ = false, resized_ = false;
  std::string term_, colorterm_;
  int columns_ = 80, rows_ = 24;
};

SshLink::SshLink(ssh_session session) : session_(session), fd_(ssh_get_fd(session)) {
  // Without this the handshake and the writes could wait on one client and hold up the event loop.
  ssh_set_blocking(session_, 0);
  serverCallbacks_.userdata = this;
  serverCallbacks_.auth_none_function = authNone;
  serverCallbacks_.channel_open_request_session_function = openSession;
  // Fills in the struct's size field, which libssh checks, so it must come before the struct is
  // registered.
  ssh_callbacks_init(&serverCallbacks_);
  ssh_set_server_callbacks(session_, &serverCallbacks_);
  ssh_set_message_callback(session_, message, this);
  // Filled in now but attached only in openSession(), when there is a channel to attach it to.
  channelCallbacks_.userdata = this;
  channelCallbacks_.channel_pty_request_function = pty;
  channelCallbacks_.channel_pty_window_change_function = windowChange;
  channelCallbacks_.channel_shell_request_function = shell;
  channelCallbacks_.channel_env_request_function = env;
  channelCallbacks_.channel_exec_request_function = refuseCommand;
  channelCallbacks_.channel_subsystem_request_function = refuseCommand;
  channelCallbacks_.channel_data_function = data;
  channelCallbacks_.channel_eof_function = ended;
  channelCallbacks_.channel_close_function = ended;
  ssh_callbacks_init(&channelCallbacks_);
}

SshLink::~SshLink() {
  if (event_) {
    // The session leaves the event before either is freed, and the channel goes before the session
    // that it belongs to.
    ssh_event_remove_session(event_, session_);
    ssh_event_free(event_);
  }
  if (channel_) ssh_channel_free(channel_);
  ssh_silent_disconnect(session_);
  ssh_free(session_);
}

// Keyboard-interactive with nothing to ask; every other request that no
// callback took is refused.
int SshLink::message(ssh_session, ssh_message m, void*) {
  if (ssh_message_type(m) == SSH_REQUEST_AUTH && ssh_message_subtype(m) == SSH_AUTH_METHOD_INTERACTIVE) {
    // The 0 means that the login is complete, not one step of several.
    ssh_message_auth_reply_success(m, 0);
    return 0;
  }
  // Tells libssh that the message was not handled, so it sends its own refusal.
  return 1;
}

ssh_channel SshLink::openSession(ssh_session session, void* self) {
  auto& link = *static_cast<SshLink*>(self);
  if (link.channel_) return nullptr;  // one viewer a connection
  link.channel_ = ssh_channel_new(session);
  // Attached before the channel is handed back, so the client's first requests on it already find
  // their callbacks.
  if (link.channel_) ssh_set_channel_callbacks(link.channel_, &link.channelCallbacks_);
  return link.channel_;
}

// Takes one terminal request, before the shell; -1 refuses any other. A size out of bounds does
// not refuse it: a client that sends 0 by 0 keeps the default 80 by 24.
int SshLink::pty(ssh_session, ssh_channel, const char* term, int columns, int rows, int, int, void* self) {
  auto& link = *static_cast<SshLink*>(self);
  if (link.pty_ || link.shell_) return -1;
  link.pty_ = true;
  link.news_ = true;
  link.term_ = lowerCase(term, net::maxTerminalTypeLength);
  if (sizeWithinBounds(columns, rows)) {
    link.columns_ = columns;
    link.rows_ = rows;
  }
  return 0;
}

// Sizes out of bounds or equal to the present one are ignored. A change that comes before the
// shell simply becomes the first size reported, because report() then clears resized_ without
// passing it on.
int SshLink::windowChange(ssh_session, ssh_channel, int columns, int rows, int, int, void* self) {
  auto& link = *static_cast<SshLink*>(self);
  if (!sizeWithinBounds(columns, rows) || (columns == link.columns_ && rows == link.rows_)) return 0;
  link.columns_ = columns;
  link.rows_ = rows;
  link.resized_ = true;
  link.news_ = true;
  return 0;
}

int SshLink::shell(ssh_session, ssh_channel, void* self) {
  auto& link = *static_cast<SshLink*>(self);
  if (!link.pty_ || link.shell_) return 1;  // the picture needs a terminal
  link.shell_ = true;
  link.news_ = true;
  return 0;
}

// Accepts COLORTERM and refuses other variables. report() judges the colours once, when the
// terminal becomes known, so a value that arrives later changes nothing.
int SshLink::env(ssh_session, ssh_channel, const char* name, const char* value, void* self) {
  auto& link = *static_cast<SshLink*>(self);
  if (std::strcmp(name, "COLORTERM") != 0) return 1;
  link.colorterm_ = lowerCase(value, largestColorterm);
  link.news_ = true;
  return 0;
}

int SshLink::data(ssh_session, ssh_channel, void* bytes, std::uint32_t length, int, void* self) {
  auto& link = *static_cast<SshLink*>(self);
  if (std::memchr(bytes, ' ', length)) link.spaceBar_ = link.news_ = true;
  // Claims all the input as used, or libssh would keep it and offer it again. Keys other than the
  // space bar are thereby dropped.
  return static_cast<int>(length);
}

// Serves both end of input and channel close. It sets flags only; pump() ends the link after the
// poll has returned, so nothing is freed while libssh is still in the callback.
void SshLink::ended(ssh_session, ssh_channel, void* self) {
  auto& link = *static_cast<SshLink*>(self);
  link.ended_ = link.news_ = true;
}

// Moves the session on: the key exchange, then whatever arrived.
bool SshLink::pump(std::string& why) {
  if (!exchanged_) {
    const int rc = ssh_handle_key_exchange(session_);
    // The client's next handshake bytes are not here yet: the link is alive, and a later call
    // carries on from this point.
    if (rc == SSH_AGAIN) return true;
    if (rc != SSH_OK) {
      why = std::string("the ssh handshake failed: ") + ssh_get_error(session_);
      return false;
    }
    exchanged_ = true;
    ssh_set_auth_methods(session_, SSH_AUTH_METHOD_NONE | SSH_AUTH_METHOD_INTERACTIVE);
    // Until now ssh_handle_key_exchange moved the session; from here on the event's poll does.
    event_ = ssh_event_new();
    if (!event_ || ssh_event_add_session(event_, session_) != SSH_OK) {
      why = "the ssh session could not be set up";
      return false;
    }
  }
  // A timeout of 0 handles what has arrived and returns at once; the callbacks run in here. An
  // error ends the link only if the session is no longer connected.
  if (ssh_event_dopoll(event_, 0) == SSH_ERROR && !ssh_is_connected(session_)) {
    why = "the viewer closed the connection";
    return false;
  }
  if (!ssh_is_connected(session_)) {
    why = "the viewer closed the connection";
    return false;
  }
  if (ended_) {
    why = "the viewer closed the channel";
    return false;
  }
  return true;
}

// Passes on what the callbacks noted. Until there is a shell only the space bar is reported. The
// first report after it sets the type and colours for good; later ones update the size, and set
// `resized` if it changed.
void SshLink::report(ViewerTerminal& terminal) {
  news_ = false;
  if (spaceBar_) terminal.spaceBar = true;
  if (!shell_) return;
  terminal.kind.columns = columns_;
  terminal.kind.rows = rows_;
  if (!terminal.known) {
    terminal.known = true;
    terminal.type = term_;
    terminal.kind.trueColour = trueColourTerminal(term_, colorterm_);
  } else if (resized_) {
    terminal.resized = true;
  }
  resized_ = false;
}

bool SshLink::receive(ViewerTerminal& terminal, std::string& why) {
  // pump() can leave replies in libssh's buffer, so they are flushed at once. The report follows
  // both, and is made even when the connection has ended.
  const bool alive = pump(why) && flush(why);
  report(terminal);
  return alive;
}

long SshLink::send(std::string_view bytes, std::string& why) {
  // Returning 0 means nothing was taken and the caller must offer the bytes again. Refusing while
  // a backlog exists is what keeps libssh's buffer to about one write.
  if (!channel_ || backlog()) return 0;
  // May take less than offered, as the client's window allows. Of 100000 bytes at most 32768 are
  // offered, and the caller must keep everything beyond the count returned.
  const int n = ssh_channel_write(channel_, bytes.data(), static_cast<std::uint32_t>(std::min(bytes.size(), largestWrite)));
  if (n == SSH_ERROR || !flush(why)) {
    why = std::string("the connection failed: ") + ssh_get_error(session_);
    return -1;
  }
  return n;
}

// Hands the socket what libssh holds, without waiting; backlog_ says
// whether some is left.
bool SshLink::flush(std::string& why) {
  // During the handshake a flush must also move the key exchange on, as the next thing to send may
  // not have been made yet.
  if (!exchanged_) {
    if (!pump(why)) return false;
    backlog_ = ssh_blocking_flush(session_, 0) == SSH_AGAIN;
    return true;
  }
  const int rc = ssh_blocking_flush(session_, 0);
  if (rc == SSH_ERROR) {
    why = std::string("the connection failed: ") + ssh_get_error(session_);
    return false;
  }
  backlog_ = rc == SSH_AGAIN;
  return true;
}

void SshLink::finish() {
  // Without a shell there is nothing to end but the connection, which the
  // destructor closes (the descriptor stays this link's until then).
  if (!channel_ || !shell_) return;
  // The order matters: after the close nothing more can be sent on the channel, so the exit status
  // and end of input go first.
  ssh_channel_request_send_exit_status(channel_, 0);
  ssh_channel_send_eof(channel_);
  ssh_channel_close(channel_);
  // Tries once without waiting; if backlog_ is set, flush() has to be called again to get the
  // farewell out.
  backlog_ = ssh_blocking_flush(session_, 0) == SSH_AGAIN;
}

}  // namespace

// Ties libssh's global set-up to the bind object. `initialised` must stay declared before `bind`,
// whose initialiser reads it, and the destructor undoes the two in reverse. `bind` is null if
// either step failed.
struct SshServer::Bind {
  bool initialised = ssh_init() == SSH_OK;
  ssh_bind bind = initialised ? ssh_bind_new() : nullptr;
  ~Bind() {
    if (bind) ssh_bind_free(bind);
    if (initialised) ssh_finalize();
  }
};

SshServer::SshServer(std::unique_ptr<Bind> bind) : bind_(std::move(bind)) {}
// Defined here because the unique_ptr needs the complete Bind to delete it.
SshServer::~SshServer() = default;

// Takes the first of the two folders that is an absolute path; a relative one is passed over. With
// no state folder and a home of "/srv/demo" the result is
// "/srv/demo/.local/state/firedemo/ssh_host_ed25519_key". Empty when neither will do.
std::string defaultHostKeyPath(const char* xdgStateHome, const char* home) {
  if (xdgStateHome && xdgStateHome[0] == '/') return std::string(xdgStateHome) + "/firedemo/ssh_host_ed25519_key";
  if (home && home[0] == '/') return std::string(home) + "/.local/state/firedemo/ssh_host_ed25519_key";
  return {};
}

namespace {

// Makes the folders leading to `path` that are missing, mode 0700.
bool makeFolders(const std::string& path, std::string& whyNot) {
  // The search starts at 1 to skip the root's slash. For "/a/b/key" it makes "/a" and then "/a/b",
  // never "key" itself. Folders that exist keep their mode.
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string folder = path.substr(0, at);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      whyNot = folder + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// A new Ed25519 key at `path`, written whole under another name and then
// linked into place, so no one ever sees half a key or one readable by others.
bool makeHostKey(const std::string& path, std::string& whyNot) {
  if (!makeFolders(path, whyNot)) return false;
  ssh_key key = nullptr;
  char* text = nullptr;
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK ||
      ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &text) != SSH_OK) {
    ssh_key_free(key);
    whyNot = "no Ed25519 key could be made";
    return false;
  }
  ssh_key_free(key);
  const std::string scratch = path + ".new";
  // Clears what an interrupted run may have left, since O_EXCL fails on an existing name.
  unlink(scratch.c_str());
  const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  const std::size_t length = std::strlen(text);
  // Synced before it gets its final name, so that name does not appear ahead of the key's data on
  // disk.
  const bool written = fd >= 0 && write(fd, text, length) == static_cast<ssize_t>(length) && fsync(fd) == 0;
  // Saved now, because the free and the close below may change errno.
  const int error = errno;
  ssh_string_free_char(text);
  if (fd >= 0) close(fd);
  // Unlike a rename, link fails if `path` already exists, so a key that appeared meanwhile is not
  // replaced.
  if (!written || link(scratch.c_str(), path.c_str()) != 0) {
    whyNot = path + ": " + std::strerror(written ? errno : error);
    unlink(scratch.c_str());
    return false;
  }
  unlink(scratch.c_str());
  return true;
}

}  // namespace

std::unique_ptr<SshServer> SshServer::open(const std::string& path, std::string& whyNot) {
  struct stat s {};
  // lstat does not follow a symbolic link, so one at this path is refused below as not a plain
  // file. Only a missing key is made; any other error stops here.
  if (lstat(path.c_str(), &s) != 0) {
    if (errno != ENOENT) {
      whyNot = "the host key " + path + ": " + std::strerror(errno);
      return nullptr;
    }
    std::string why;
    if (!makeHostKey(path, why)) {
      whyNot = "cannot make the host key: " + why;
      return nullptr;
    }
    // Read again so that a new key passes the same checks as an old one.
    if (lstat(path.c_str(), &s) != 0) {
      whyNot = "the host key " + path + ": " + std::strerror(errno);
      return nullptr;
    }
  }
  if (!S_ISREG(s.st_mode)) {
    whyNot = "the host key " + path + " is not a plain file";
    return nullptr;
  }
  // Any permission bit for the group or others refuses the key: 0640 & 077 leaves 040, while 0600
  // & 077 leaves 0.
  if ((s.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(s.st_mode & 07777));
    whyNot = "the host key " + path + " can be read by others (mode " + mode + "): chmod 600 it";
    return nullptr;
  }
  auto bind = std::make_unique<Bind>();
  if (!bind->bind || ssh_bind_options_set(bind->bind, SSH_BIND_OPTIONS_HOSTKEY, path.c_str()) != SSH_OK) {
    whyNot = "the host key " + path + " cannot be read: " + (bind->bind ? ssh_get_error(bind->bind) : "no memory");
    return nullptr;
  }
  return std::unique_ptr<SshServer>(new SshServer(std::move(bind)));
}

// Takes over fd whatever happens: it is closed here, by ssh_free, or later by the link. No
// handshake is done yet, so a slow client does not delay the return.
std::unique_ptr<Link> SshServer::accept(int fd, std::string& whyNot) {
  ssh_session session = ssh_new();
  if (!session) {
    close(fd);
    whyNot = "no memory for an ssh session";
    return nullptr;
  }
  if (ssh_bind_accept_fd(bind_->bind, session, fd) != SSH_OK) {
    whyNot = std::string("ssh: ") + ssh_get_error(bind_->bind);
    ssh_free(session);  // the session has the descriptor from the start and closes it
    return nullptr;
  }
  return std::make_unique<SshLink>(session);
}

}  // namespace firedemo::serve
