# cmake -DINPUT=icon.rgba -DOUTPUT=icon.cpp -DSIZE=64 -P embed_icon.cmake
# Writes the icon's raw RGBA bytes as the C++ array behind windowIconPixels().
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR expected "${SIZE} * ${SIZE} * 4 * 2")
if(NOT digits EQUAL expected)
  message(FATAL_ERROR "${INPUT}: ${digits} hex digits, not the ${expected} of ${SIZE} x ${SIZE} RGBA pixels")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Made by data/embed_icon.cmake from the ${SIZE} x ${SIZE} icon.
#include \"app/window_icon.hpp\"

namespace firedemo {
namespace {

constexpr std::uint8_t pixels[] = {
    ${bytes}};
static_assert(sizeof pixels == windowIconSize * windowIconSize * 4);

}  // namespace

std::span<const std::uint8_t> windowIconPixels() { return pixels; }

}  // namespace firedemo
")
