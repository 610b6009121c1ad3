#pragma once
// A user's colour scheme, set as scheme scripts set one (entries 0-21, the
// 16 of them after the first 16 with 16 orange, as the common extension
// has it), and a terminal that answers the display's palette queries and
// device attributes from its palette, in the forms terminals answer in.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <poll.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

#include "tests/platform/terminal/cell_grid.hpp"

namespace firedemo::testing {

struct ColourScheme {
  std::array<CellGrid::Colour16, 256> entries{};
  // How the terminal answers OSC 4 ; n ; ?: with this many hexadecimal
  // digits a component, ended as the query was, or (loneEscape) an
  // ST-ended query with ESC alone.
  int digits = 4;
  bool loneEscape = false;

  // Entries 0-21 set, the rest the terminal's defaults. With 2 digits the
  // terminal keeps 8 bits a component, so the colours are of 8 bits.
  static ColourScheme user(int digits = 4, bool loneEscape = false) {
    ColourScheme s;
    s.digits = digits;
    s.loneEscape = loneEscape;
    for (int n = 0; n < 256; ++n) s.entries[static_cast<std::size_t>(n)] = CellGrid::defaultEntry(n);
    for (int n = 0; n < 22; ++n) {
      // Distinct 16-bit colours, none a default; 16 orange.
      CellGrid::Colour16 c{static_cast<std::uint16_t>(0x1234 + 0x0b0d * n), static_cast<std::uint16_t>(0x2f1e + 0x0907 * n),
                           static_cast<std::uint16_t>(0x3c2b + 0x0503 * n)};
      if (n == 16) c = {0xdcdc, 0x9696, 0x5656};
      if (digits <= 2) {
        for (std::uint16_t& v : c) v = static_cast<std::uint16_t>((v >> 8) * 257);
      }
      s.entries[static_cast<std::size_t>(n)] = c;
    }
    return s;
  }

  // No scheme: the terminal's own colours.
  static ColourScheme terminalDefaults() {
    ColourScheme s;
    for (int n = 0; n < 256; ++n) s.entries[static_cast<std::size_t>(n)] = CellGrid::defaultEntry(n);
    return s;
  }

  void setIn(CellGrid& grid) const {
    for (int n = 0; n < 256; ++n) grid.setPaletteEntry(n, entries[static_cast<std::size_t>(n)]);
  }

  // The answers to the queries complete in `written` from `from` on (OSC
  // 4 ; n ; ? and the device attributes, CSI c); `from` moves past them.
  std::string answers(std::string_view written, std::size_t& from) const {
    std::string out;
    for (;;) {
      const std::size_t colour = written.find("\x1b]4;", from), attributes = written.find("\x1b[c", from);
      if (colour == std::string_view::npos && attributes == std::string_view::npos) return out;
      if (attributes < colour) {
        out += "\x1b[?62;22c";
        from = attributes + 3;
        continue;
      }
      const std::size_t end = written.find_first_of("\x07\x1b", colour + 4);
      if (end == std::string_view::npos || (written[end] == '\x1b' && end + 1 >= written.size())) return out;
      const bool bel = written[end] == '\x07';
      from = end + (bel ? 1 : 2);
      int n = -1;
      char question = 0;
      if (std::sscanf(std::string(written.substr(colour + 4, end - colour - 4)).c_str(), "%d;%c", &n, &question) != 2 ||
          question != '?' || n < 0 || n > 255)
        continue;  // a colour set, not asked for
      const CellGrid::Colour16& c = entries[static_cast<std::size_t>(n)];
      char reply[64];
      if (digits <= 2) {
        std::snprintf(reply, sizeof reply, "\x1b]4;%d;rgb:%02x/%02x/%02x", n, c[0] >> 8, c[1] >> 8, c[2] >> 8);
      } else {
        std::snprintf(reply, sizeof reply, "\x1b]4;%d;rgb:%04x/%04x/%04x", n, c[0], c[1], c[2]);
      }
      out += reply;
      out += bel ? "\x07" : loneEscape ? "\x1b" : "\x1b\\";
    }
  }
};

// The other side of a pseudo-terminal (its master, non-blocking) as a
// terminal with a scheme: reads everything written, answers as it reads.
class SchemeAnswerer {
 public:
  SchemeAnswerer(int master, ColourScheme scheme) : master_(master), scheme_(std::move(scheme)) {
    thread_ = std::thread([this] {
      std::size_t answered = 0;
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 5) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) continue;
        std::string reply;
        {
          std::lock_guard lock(mutex_);
          written_.append(buffer, static_cast<std::size_t>(n));
          reply = scheme_.answers(written_, answered);
        }
        for (std::string_view rest = reply; !rest.empty();) {
          const ssize_t w = ::write(master_, rest.data(), rest.size());
          if (w > 0) rest.remove_prefix(static_cast<std::size_t>(w));
          if (w <= 0) ::poll(nullptr, 0, 1);
        }
      }
    });
  }
  ~SchemeAnswerer() { stop(); }
  SchemeAnswerer(const SchemeAnswerer&) = delete;
  SchemeAnswerer& operator=(const SchemeAnswerer&) = delete;

  // Stops reading; what was written is all there from then on.
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::string written() {
    std::lock_guard lock(mutex_);
    return written_;
  }
  // Waits (up to `wait`) until `text` was written.
  bool waitFor(std::string_view text, std::chrono::milliseconds wait) {
    for (const auto giveUp = std::chrono::steady_clock::now() + wait;;) {
      if (written().find(text) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

 private:
  int master_;
  ColourScheme scheme_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string written_;
  std::thread thread_;
};

// Every entry of the grid's palette as the scheme has it; the first that
// differs otherwise.
inline ::testing::AssertionResult paletteIs(const CellGrid& grid, const ColourScheme& scheme) {
  for (int n = 0; n < 256; ++n) {
    const auto& got = grid.paletteEntry(n);
    const auto& want = scheme.entries[static_cast<std::size_t>(n)];
    if (got != want) {
      char text[96];
      std::snprintf(text, sizeof text, "entry %d is %04x/%04x/%04x, not %04x/%04x/%04x", n, got[0], got[1], got[2],
                    want[0], want[1], want[2]);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace firedemo::testing
