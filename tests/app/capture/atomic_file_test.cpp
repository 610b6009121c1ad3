// Outputs appear whole under their final names or not at all.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "app/capture/atomic_file.hpp"
#include "tests/app/capture/decoders.hpp"
#include "tests/app/capture/scratch.hpp"

namespace firedemo::capture {
namespace {

using testing::readBytes;
using testing::ScratchFolder;
using Names = std::set<std::string>;

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// The number of a process that is gone.
std::string goneProcess() {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  return std::to_string(gone);
}

// Runs killed before they could remove their temporary files (SIGKILL)
// leave them behind. The clean-up removes the exact names of this run's
// outputs that no writer holds locked, whatever process number they carry
// (a number means nothing in another PID namespace), and nothing else.
TEST(AtomicFile, LeftoversNoWriterHoldsAreRemovedAndNothingElse) {
  ScratchFolder dir;
  const std::string dead = goneProcess(), alive = std::to_string(::getppid());
  const Names leftovers{".a.png." + dead + ".tmp", ".a.png." + dead + ".2.tmp",
                        ".a.png." + alive + ".tmp",  // a live number, and no lock: another namespace's dead run
                        ".frame_00004.png." + dead + ".tmp"};
  const Names kept{".b.png." + dead + ".tmp",  // another name's
                   ".a.png.x" + dead + ".tmp", ".a.png." + dead + ".x.tmp", "a.png." + dead + ".tmp",
                   ".a.png." + dead + ".101.tmp",         // no attempt goes that far
                   ".frame_00003.png." + dead + ".tmp",   // not the sequence's
                   ".a.png." + dead + ".3.tmp", "keep"};  // locked by a live writer; a file's other name
  for (const Names& names : {leftovers, kept})
    for (const std::string& name : names) std::ofstream(dir / name) << "x";
  const std::string link = ".a.png." + dead + ".1.tmp", hardLink = ".a.png." + dead + ".4.tmp";
  std::filesystem::create_symlink("b.png", dir.path() / link);  // not a regular file
  std::filesystem::create_hard_link(dir / "keep", dir / hardLink);
  const int writer = ::open((dir / (".a.png." + dead + ".3.tmp")).c_str(), O_RDWR);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);

  Leftovers found;
  found.add(dir / "a.png");
  found.addRule(dir.path(), [](std::string_view name) { return name == "frame_00002.png" || name == "frame_00004.png"; });
  found.remove();
  ::close(writer);
  Names expected = kept;
  expected.insert({link, hardLink});
  EXPECT_EQ(dir.names(), expected);
}

// Another user's file in a shared sticky folder is never touched, whatever
// its name says.
TEST(AtomicFile, AnotherUsersLeftoverIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "making another user's file needs root";
  ScratchFolder dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
  const std::string theirs = dir / (".out.png." + goneProcess() + ".tmp");
  std::ofstream(theirs) << "x";
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  Leftovers found;
  found.add(dir / "out.png");
  found.remove();
  EXPECT_TRUE(std::filesystem::exists(theirs));
}

// A clean-up running beside a live writer (another process, as a run in
// another PID namespace is) never takes its temporary file, not even in the
// instant between its making and its lock, nor between close and rename.
TEST(AtomicFile, ACleanUpBesideALiveWriterNeverTakesItsFile) {
  ScratchFolder dir;
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  const pid_t cleaner = ::fork();
  if (cleaner == 0) {
    ::close(stop[1]);
    ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
    char byte;
    Leftovers found;
    found.add(dir / "out.bin");
    while (::read(stop[0], &byte, 1) < 0 && errno == EAGAIN) found.remove();
    ::_exit(0);
  }
  ::close(stop[0]);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = "round " + std::to_string(i);
    ASSERT_NO_THROW(writeFileAtomically(dir / "out.bin", bytesOf(text))) << "round " << i;
    ASSERT_EQ(readBytes(dir / "out.bin"), bytesOf(text));
  }
  ::close(stop[1]);
  ::waitpid(cleaner, nullptr, 0);
  EXPECT_EQ(dir.names(), Names{"out.bin"});
}

TEST(AtomicFile, WritesUnderATemporaryNameBesideTheFinalOneUntilCommitted) {
  ScratchFolder dir;
  const std::string final = dir / "out.bin";
  writeFileAtomically(final, bytesOf("old"));

  // Larger than the write buffer, in pieces of several sizes.
  std::vector<std::uint8_t> data(200'000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  AtomicFile file(final);
  EXPECT_EQ(std::filesystem::path(file.temporaryPath()).parent_path(), dir.path());
  for (std::size_t at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 3 % 100'001 + 1)
    ASSERT_TRUE(file.write(data.data() + at, std::min(piece, data.size() - at)));
  EXPECT_EQ(readBytes(final), bytesOf("old"));  // the old file stays until the rename
  EXPECT_EQ(dir.names().size(), 2u);
  file.commit();
  EXPECT_EQ(readBytes(final), data);
  EXPECT_EQ(dir.names(), Names{"out.bin"});
}

TEST(AtomicFile, AbandonedFileLeavesNothing) {
  ScratchFolder dir;
  {
    AtomicFile file(dir / "out.bin");
    const auto bytes = bytesOf("half");
    file.write(bytes.data(), bytes.size());
  }
  EXPECT_EQ(dir.names(), Names{});
}

TEST(AtomicFile, FailuresNameTheFinalFileAndTheSystemsReason) {
  ScratchFolder dir;
  const std::string missing = dir / "no/such/folder/out.bin";
  try {
    AtomicFile file(missing);
    FAIL() << "opened a file in a missing folder";
  } catch (const OutputError& e) {
    EXPECT_EQ(e.message(), "cannot write " + missing + ": " + std::strerror(ENOENT));
  }

  // The final name is a folder: refused at once, nothing made.
  std::filesystem::create_directory(dir.path() / "taken");
  try {
    AtomicFile file(dir / "taken");
    FAIL() << "opened a folder as a file";
  } catch (const OutputError& e) {
    EXPECT_EQ(e.path, dir / "taken");
    EXPECT_EQ(e.reason, std::strerror(EISDIR));
  }
  EXPECT_EQ(dir.names(), Names{"taken"});
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "taken"));
}

// The kind of each name in a folder, links not followed.
std::map<std::string, std::filesystem::file_type> kinds(const ScratchFolder& dir) {
  std::map<std::string, std::filesystem::file_type> out;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) out[e.path().filename()] = e.symlink_status().type();
  return out;
}

TEST(AtomicFile, LinksAreFollowedAndTheWriteHappensBesideTheirTarget) {
  ScratchFolder dir;
  std::filesystem::create_directory(dir.path() / "real");
  writeFileAtomically(dir / "real/old.bin", bytesOf("old"));
  std::filesystem::create_symlink("real/old.bin", dir.path() / "toOld");
  std::filesystem::create_symlink("toOld", dir.path() / "chain");
  std::filesystem::create_symlink("real/new.bin", dir.path() / "dangling");
  std::filesystem::create_symlink("loop", dir.path() / "loop");

  writeFileAtomically(dir / "chain", bytesOf("through two links"));
  writeFileAtomically(dir / "dangling", bytesOf("a new file"));
  EXPECT_EQ(readBytes(dir / "real/old.bin"), bytesOf("through two links"));
  EXPECT_EQ(readBytes(dir / "real/new.bin"), bytesOf("a new file"));
  using std::filesystem::file_type;
  EXPECT_EQ(kinds(dir), (std::map<std::string, file_type>{{"chain", file_type::symlink},
                                                          {"dangling", file_type::symlink},
                                                          {"loop", file_type::symlink},
                                                          {"real", file_type::directory},
                                                          {"toOld", file_type::symlink}}));
  try {
    writeFileAtomically(dir / "loop", bytesOf("x"));
    FAIL() << "wrote through a loop of links";
  } catch (const OutputError& e) {
    EXPECT_EQ(e.reason, std::strerror(ELOOP));
  }
}

TEST(AtomicFile, WhatIsNotARegularFileIsWrittenStraightAndLeftInPlace) {
  ScratchFolder dir;
  const bool devices = ::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                       ::mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
  std::filesystem::create_symlink("fifo", dir.path() / "toFifo");
  const auto before = kinds(dir);

  // A FIFO: the reader gets the bytes as they are written, and no seek.
  std::vector<std::uint8_t> received;
  std::thread reader([&] {
    std::ifstream in(dir / "fifo", std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  {
    AtomicFile file(dir / "toFifo");
    EXPECT_FALSE(file.seekable());
    EXPECT_EQ(file.temporaryPath(), "");
    const std::vector<std::uint8_t> data(100'000, 7);
    ASSERT_TRUE(file.write(data.data(), data.size()));
    file.commit();
  }
  reader.join();
  EXPECT_EQ(received, std::vector<std::uint8_t>(100'000, 7));

  if (devices) {
    writeFileAtomically(dir / "null", bytesOf("gone"));
    try {
      writeFileAtomically(dir / "full", bytesOf("no room"));
      FAIL() << "wrote to a full device";
    } catch (const OutputError& e) {
      EXPECT_EQ(e.reason, std::strerror(ENOSPC));
    }
  }
  EXPECT_EQ(kinds(dir), before);  // nothing made, removed or renamed
  if (!devices) GTEST_SKIP() << "no device nodes here (mknod needs root): only the FIFO was tried";
}

TEST(AtomicFile, TemporaryNameStaysWithinTheNameLimit) {
  ScratchFolder dir;
  const std::string longest(NAME_MAX, 'n');  // the longest name a folder takes
  writeFileAtomically(dir / longest, bytesOf("long"));
  EXPECT_EQ(dir.names(), Names{longest});

  const std::string temporary = temporaryName("d/" + longest, 4194304, 12, NAME_MAX);
  EXPECT_EQ(temporary.size(), 2u + NAME_MAX);
  EXPECT_EQ(temporary, "d/." + std::string(NAME_MAX - 16, 'n') + ".4194304.12.tmp");
  EXPECT_EQ(temporaryName("a.png", 42, 0, NAME_MAX), ".a.png.42.tmp");
  EXPECT_EQ(temporaryName("/a.png", 42, 1, NAME_MAX), "/.a.png.42.1.tmp");
}

}  // namespace
}  // namespace firedemo::capture
