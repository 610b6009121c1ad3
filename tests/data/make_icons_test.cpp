// The icon maker: the square it crops, each size area-averaged from it, the
// window's icon written as the array the program compiles, and its refusals.

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Rgba = std::array<std::uint8_t, 4>;
// Channels in the order red, green, blue, alpha, the same as the PNG format used below. All three
// are opaque, so averaging never has to deal with transparency.
constexpr Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};

struct Image {
  int width = 0, height = 0;
  std::vector<Rgba> pixels;  // row-major
  // The row is widened before it is multiplied. Nothing checks the range, so x and y must lie
  // inside the picture.
  Rgba at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

void writePng(const fs::path& path, const Image& image) {
  // Zeroed first, because libpng's simplified interface expects the fields that aren't set to be
  // zero, and it checks the version.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  // A failed ASSERT returns from this function only, which is why it must return void. The stride
  // of 0 means rows packed without gaps.
  ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) << png.message;
}

Image readPng(const fs::path& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  Image image;
  // A missing or unreadable file gives a 0 x 0 picture, so the caller's check of the width fails
  // before any pixel is read.
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  // Set only after the header is read, as that call fills in the format of the file; finishing the
  // read then converts to four bytes a pixel.
  png.format = PNG_FORMAT_RGBA;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) image = {};
  return image;
}

// The tool's exit status, its standard error in `errors`.
int makeIcons(const std::string& arguments, const fs::path& dir, std::string& errors) {
  const fs::path log = dir / "errors";
  // The command goes through the shell, so a space in a path would split it into two arguments.
  // Each run overwrites the log, and the second call in a test sees only its own errors.
  const int status = std::system((std::string(FIREDEMO_MAKE_ICONS) + " " + arguments + " 2>" + log.string()).c_str());
  std::ifstream in(log);
  std::ostringstream text;
  text << in.rdbuf();
  errors = text.str();
  // The status from system() is encoded: an exit with 1 commonly arrives as 256 and has to be
  // unpacked. An abnormal end gives -1, which no test expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class MakeIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test programs running at the same time apart; a folder left behind
    // under the same number is cleared first.
    dir = fs::temp_directory_path() / ("make_icons_test." + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A 6 x 6 picture: white, but the 4 x 4 square at (1, 1), red on its
    // left half and blue on its right.
    Image picture{6, 6, std::vector<Rgba>(36, white)};
    // Columns 1 and 2 are red, 3 and 4 blue. The white border shows up in the averages if the crop
    // is off by even one pixel.
    for (int y = 1; y < 5; ++y)
      for (int x = 1; x < 5; ++x) picture.pixels[static_cast<std::size_t>(y) * 6 + x] = x < 3 ? red : blue;
    writePng(dir / "picture.png", picture);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string in(const char* name) const { return (dir / name).string(); }
  fs::path dir;
};

TEST_F(MakeIcons, EachSizeIsTheSquareAveragedAndTheWindowIconIsItsBytes) {
  std::string errors;
  // After the picture come the square's left, top and side, the icons' folder and the source file.
  // The first 2 is the size to embed, and 2, 4 and 8 are the sizes to make.
  ASSERT_EQ(makeIcons(in("picture.png") + " 1 1 4 " + in("icons") + " " + in("embed.cpp") + " 2 2 4 8", dir, errors), 0)
      << errors;
  for (const int size : {2, 4, 8}) {
    const Image icon = readPng(dir / "icons" / (std::to_string(size) + "x" + std::to_string(size)) / "firedemo.png");
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    // Size 2 averages blocks of 2 x 2, size 4 copies and size 8 doubles. The colour boundary falls
    // between pixels in all three, so the colours must come out unmixed.
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) EXPECT_EQ(icon.at(x, y), x < size / 2 ? red : blue) << size << ": " << x << "," << y;
  }
  // The 2 x 2 icon's bytes, row by row, as the array's values.
  std::ifstream embedded(dir / "embed.cpp");
  const std::string source((std::istreambuf_iterator<char>(embedded)), std::istreambuf_iterator<char>());
  const auto open = source.find("pixels[] = {");
  // Must stop the test here: adding 12 to npos would wrap round and cut out the wrong text.
  ASSERT_NE(open, std::string::npos);
  // 12 is the length of the text searched for, so the numbers start just after the brace.
  std::istringstream numbers(source.substr(open + 12, source.find('}', open) - open - 12));
  std::vector<int> bytes;
  // Pieces without a digit, such as the blank after a last comma, are skipped because stoi would
  // throw on them.
  for (std::string n; std::getline(numbers, n, ',');)
    if (n.find_first_of("0123456789") != std::string::npos) bytes.push_back(std::stoi(n));
  std::vector<int> expected;
  for (const Rgba& pixel : {red, blue, red, blue}) expected.insert(expected.end(), pixel.begin(), pixel.end());
  EXPECT_EQ(bytes, expected);
  EXPECT_NE(source.find("windowIconPixels()"), std::string::npos);
}

TEST_F(MakeIcons, RefusesASquareOutsideThePictureAndAMissingWindowIcon) {
  std::string errors;
  // A square of side 4 at 3 would end at 7 in a picture 6 wide.
  EXPECT_EQ(makeIcons(in("picture.png") + " 3 3 4 " + in("icons") + " " + in("embed.cpp") + " 2 2", dir, errors), 1);
  EXPECT_NE(errors.find("outside the picture"), std::string::npos) << errors;
  // The square is good this time, but 64 is not among the sizes to make, 2 and 4, so there is
  // nothing to embed.
  EXPECT_EQ(makeIcons(in("picture.png") + " 1 1 4 " + in("icons") + " " + in("embed.cpp") + " 64 2 4", dir, errors), 1);
  EXPECT_NE(errors.find("no icon of the embedded size 64"), std::string::npos) << errors;
}

}  // namespace
