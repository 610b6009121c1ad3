// Outputs appear whole under their final names or not at all.

#include <gtest/gtest.h>

#include <cstring>

#include "app/capture/atomic_file.hpp"
#include "tests/capture/decoders.hpp"
#include "tests/capture/scratch.hpp"

namespace firedemo::capture {
namespace {

using testing::readBytes;
using testing::ScratchFolder;
using Names = std::set<std::string>;

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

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

  // The final name is a folder: the rename fails and the temporary file goes.
  std::filesystem::create_directory(dir.path() / "taken");
  AtomicFile file(dir / "taken");
  try {
    file.commit();
    FAIL() << "renamed over a folder";
  } catch (const OutputError& e) {
    EXPECT_EQ(e.path, dir / "taken");
    EXPECT_EQ(e.reason, std::strerror(EISDIR));
  }
  EXPECT_EQ(dir.names(), Names{"taken"});
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "taken"));
}

}  // namespace
}  // namespace firedemo::capture
