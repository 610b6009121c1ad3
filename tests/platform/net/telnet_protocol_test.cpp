// The server's telnet side against what clients send: each case is the
// client's bytes, split into reads, and what must come of them.

#include "platform/net/telnet_protocol.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace firedemo::net {
namespace {

using namespace telnet;

// Takes ints so that 0 and 255 can be written plainly; appending one by one keeps a zero byte,
// where a C string would end.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (const int b : list) s += static_cast<char>(b);
  return s;
}

// NAWS with 255 doubled, as RFC 1073 sends it.
std::string sizeReport(int columns, int rows) {
  std::string s = bytes({iac, sb, naws});
  // High byte first: 1000 columns go out as 3, 232 (3 * 256 + 232).
  for (const int b : {columns >> 8, columns & 255, rows >> 8, rows & 255}) {
    s += static_cast<char>(b);
    // A lone 255 would read as the start of a command, so 65535 x 65535 goes out as eight bytes of
    // 255.
    if (b == iac) s += static_cast<char>(b);
  }
  return s + bytes({iac, se});
}
std::string typeReport(const std::string& name) { return bytes({iac, sb, ttype, typeIs}) + name + bytes({iac, se}); }

struct Case {
  const char* what;
  std::vector<std::string> reads;
  std::string data;                    // the keys that come through
  std::optional<TerminalSize> size;    // the size taken
  std::string type;                    // the terminal type taken
  bool negotiated;
  std::string replies;                 // owed to the client, beyond the TTYPE SEND
  int refusedSizes = 0;
};

class TelnetProtocolTest : public ::testing::TestWithParam<Case> {};

TEST_P(TelnetProtocolTest, ReadsWhatTheClientSent) {
  const Case& c = GetParam();
  TelnetProtocol p;
  std::string data, replies;
  // One protocol object takes all the reads, so a command cut between two of them must be carried
  // over; data and replies gather across the calls.
  for (const std::string& r : c.reads) p.read(r, data, replies);
  EXPECT_EQ(data, c.data);
  EXPECT_EQ(p.size(), c.size);
  EXPECT_EQ(p.terminalType(), c.type);
  EXPECT_EQ(p.negotiated(), c.negotiated);
  const std::string send = bytes({iac, sb, ttype, typeSend, iac, se});
  // Takes out the first type request only: a second one would stay in replies and fail the
  // comparison. The test of the opening requests checks that it is sent at all.
  if (const auto at = replies.find(send); at != std::string::npos) replies.erase(at, send.size());
  EXPECT_EQ(replies, c.replies);
  EXPECT_EQ(p.refusedSizes(), c.refusedSizes);
}

const std::string willBoth = bytes({iac, will, naws, iac, will, ttype});
const std::string big(600, 'x');

// In these rows negotiated turns true once both size and type are settled: a name that is not
// plain or a WONT settles its half as a good value does, while a size with no word on the type
// leaves it false. DO ECHO draws no refusal, as the opening requests offer echo themselves. In the
// row with 255 doubled, the four size bytes left are 0, 255, 0, 10, which make 255 x 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetProtocolTest,
    ::testing::Values(
        Case{"plain keys", {"ab c"}, "ab c", std::nullopt, "", false, ""},
        Case{"IAC IAC is one 255", {bytes({'a', iac, iac, 'b'})}, bytes({'a', 255, 'b'}), std::nullopt, "", false, ""},
        Case{"a usual client", {willBoth + sizeReport(80, 24) + typeReport("XTERM-256color")}, "", TerminalSize{80, 24},
             "xterm-256color", true, ""},
        Case{"every byte its own read",
             [] {
               std::vector<std::string> r;
               // One string per byte puts a read boundary inside each command and between the two
               // bytes of a number.
               for (const char ch : willBoth + sizeReport(132, 43) + typeReport("vt100") + "k") r.emplace_back(1, ch);
               return r;
             }(),
             "k", TerminalSize{132, 43}, "vt100", true, ""},
        Case{"NAWS 0 x 0 is not taken", {willBoth + sizeReport(0, 0)}, "", std::nullopt, "", false, "", 1},
        Case{"NAWS 65535 x 65535 is not taken, the last good size stays",
             {willBoth + sizeReport(100, 30) + sizeReport(65535, 65535)}, "", TerminalSize{100, 30}, "", false, "", 1},
        Case{"1000 x 1000 is the largest taken", {sizeReport(1000, 1000) + sizeReport(1001, 5)}, "", TerminalSize{1000, 1000}, "",
             false, "", 1},
        Case{"255 doubled inside NAWS", {bytes({iac, sb, naws, 0, iac, iac, 0, 10, iac, se})}, "",
             TerminalSize{255, 10}, "", false, ""},
        Case{"SB over 512 bytes is dropped whole",
             {bytes({iac, sb, ttype, typeIs}) + big + bytes({iac, se}) + "z"}, "z", std::nullopt, "", false, ""},
        Case{"a type name that is not plain is no name",
             {willBoth + sizeReport(80, 24) + typeReport(std::string("a b\x01"))}, "", TerminalSize{80, 24}, "", true, ""},
        Case{"declined size and type", {bytes({iac, wont, naws, iac, wont, ttype})}, "", std::nullopt, "", true, ""},
        Case{"other options refused once each",
             {bytes({iac, will, 5, iac, do_, 39, iac, will, 5, iac, do_, 39, iac, do_, echo})}, "", std::nullopt, "",
             false, bytes({iac, dont, 5, iac, wont, 39})},
        Case{"an unterminated SB ends at the next command",
             {bytes({iac, sb, naws, 0, 80, iac, will, ttype}), "q"}, "q", std::nullopt, "", false, ""},
        Case{"commands that mean nothing here", {bytes({iac, nop, 'a', iac, 243, iac, se, 'b'})}, "ab",
             std::nullopt, "", false, ""}),
    [](const ::testing::TestParamInfo<Case>& info) {
      // GoogleTest refuses spaces and punctuation in a parameter name and needs each name to be
      // unique, so two texts that differ only in those would clash: "plain keys" becomes
      // plainkeys.
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

TEST(TelnetProtocol, AsksForSizeTypeAndCharacterModeAndRequestsTheTypeOnce) {
  const std::string_view opening = TelnetProtocol::openingRequests();
  for (const auto& want : {bytes({iac, do_, naws}), bytes({iac, do_, ttype}), bytes({iac, will, echo}),
                           bytes({iac, will, suppressGoAhead})})
    EXPECT_NE(opening.find(want), std::string_view::npos);
  TelnetProtocol p;
  std::string data, replies;
  p.read(bytes({iac, will, ttype, iac, will, ttype}), data, replies);
  EXPECT_EQ(replies, bytes({iac, sb, ttype, typeSend, iac, se}));
}

TEST(TelnetProtocol, ASizeChangeIsReportedOnce) {
  TelnetProtocol p;
  std::string data, replies;
  p.read(sizeReport(80, 24), data, replies);
  EXPECT_TRUE(p.takeSizeChange());
  EXPECT_FALSE(p.takeSizeChange());
  // The same size again is no change, though the report itself is valid.
  p.read(sizeReport(80, 24), data, replies);
  EXPECT_FALSE(p.takeSizeChange());
  p.read(sizeReport(120, 40), data, replies);
  EXPECT_TRUE(p.takeSizeChange());
  EXPECT_EQ(p.size(), (TerminalSize{120, 40}));
}

TEST(TelnetProtocol, RepliesStayBoundedWhateverComes) {
  TelnetProtocol p;
  std::string data, replies;
  std::string flood;
  // 20 rounds of 256 options and two verbs make 10240 commands, 30720 bytes; answering each would
  // far exceed the bound.
  for (int round = 0; round < 20; ++round)
    for (int option = 0; option < 256; ++option)
      for (const int verb : {will, do_}) flood += bytes({iac, verb, option});
  p.read(flood, data, replies);
  // A refusal is three bytes, at most one for each option in each direction, and the type request
  // is six: 1536 + 6 = 1542.
  EXPECT_LE(replies.size(), 2u * 256 * 3 + 6);
}

}  // namespace
}  // namespace firedemo::net
