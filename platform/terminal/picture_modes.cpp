/*
 * Ties the name of a picture mode, the terminal replies that select it and the function that
 * builds its encoder together in one constant table, which the lookups by name and by graphics
 * walk. The image builders lay the picture out first and give back a null encoder when it has no
 * room, while the two half-block rows share one builder that differs in its colours. Automatic
 * choice is not a row, so the name lookups treat it apart.
 */
#include "platform/terminal/picture_modes.hpp"

#include <array>
#include <cstdio>

#include "platform/terminal/kitty_encoder.hpp"
#include "platform/terminal/mode_encoder.hpp"
#include "platform/terminal/sixel_encoder.hpp"

namespace firedemo::terminal {
namespace {

std::string cellsOf(const EncoderSetting& s) { return std::to_string(s.columns) + " x " + std::to_string(s.rows) + " cells"; }

std::string imageShown(const char* name, const ImageLayout& layout, const EncoderSetting& s) {
  return std::string(name) + " image at scale " + std::to_string(layout.scale) + " in " + cellsOf(s) + " of " +
         std::to_string(s.cell.width) + " x " + std::to_string(s.cell.height) + " pixels";
}

ModeEncoder kittyEncoder(const EncoderSetting& s) {
  const ImageLayout layout = layOutImage(s.columns, s.rows, s.cell, 0, 0, false);
  // Scale 0 means no room for the picture. KittyEncoder needs a scale of at least 1, so it must
  // not be built here; the empty result has a null encoder, which the caller has to test for.
  if (layout.scale == 0) return {};
  return {std::make_unique<KittyEncoder>(layout, s.cell, s.columns, s.rows), TerminalGraphics::kitty,
          CellColours::xterm, false, imageShown("kitty", layout, s)};
}

ModeEncoder sixelEncoder(const EncoderSetting& s) {
  // The sixel size limits from the replies go to both the layout and the encoder, so that the two
  // work from the same numbers.
  const ImageLayout layout = layOutImage(s.columns, s.rows, s.cell, s.replies.sixelWidth, s.replies.sixelHeight, true);
  if (layout.scale == 0) return {};
  return {std::make_unique<SixelEncoder>(layout, s.cell, s.replies.sixelWidth, s.replies.sixelHeight),
          TerminalGraphics::sixel, CellColours::xterm, false, imageShown("sixel", layout, s)};
}

// Makes no test of whether the picture fits, unlike the image builders: the encoder is never null,
// so this can stand in when an image has no room.
ModeEncoder halfBlocks(const EncoderSetting& s, TerminalGraphics graphics, CellColours colours) {
  auto blocks = std::make_unique<HalfBlockEncoder>(s.columns, s.rows, colours, s.shape);
  const CellLayout& l = blocks->layout();
  // The ratio in the text comes from the adjusted shape, while the encoder above is handed the
  // shape as it was set. A cell of 8 x 16 reads "2.00"; snprintf cuts a longer text to the buffer.
  const CellShape shape = plausibleCellShape(s.shape);
  char tallness[16];
  std::snprintf(tallness, sizeof tallness, "%.2f", static_cast<double>(shape.height) / static_cast<double>(shape.width));
  std::string shown = std::string("half blocks in ") +
                      (colours == CellColours::palette      ? "the terminal's palette set to the screen's"
                       : colours == CellColours::trueColour ? "24-bit colour"
                                                            : "xterm's 256 colours") +
                      ", " + std::to_string(l.width) + " x " + std::to_string(l.cellRows()) + " of " + cellsOf(s) +
                      " " + tallness + " times as tall as wide";
  return {std::move(blocks), graphics, colours, true, std::move(shown)};
}

ModeEncoder paletteEncoder(const EncoderSetting& s) {
  return halfBlocks(s, TerminalGraphics::paletteHalfBlocks, CellColours::palette);
}

ModeEncoder blocksEncoder(const EncoderSetting& s) {
  return halfBlocks(s, TerminalGraphics::halfBlocks, s.trueColour ? CellColours::trueColour : CellColours::xterm);
}

// The order is the precedence. With an image reply that is not OK, sixel listed and a palette
// reply, kitty's test fails and sixel wins before palette is tried. The last row's test holds for
// any replies, so a walk always finds a mode, and a row placed after it would never be picked
// automatically. The tests capture nothing, which lets them convert to the plain function pointers
// of PictureMode.
constexpr std::array modes{
    PictureMode{.name = "kitty",
                .graphics = TerminalGraphics::kitty,
                .summary = "kitty's graphics protocol",
                .asksTerminal = true,
                .answered = [](const TerminalReplies& r) { return r.imageReply && r.imageOk; },
                .whenAnswered = "the image query was answered OK",
                .makeEncoder = kittyEncoder},
    PictureMode{.name = "sixel",
                .graphics = TerminalGraphics::sixel,
                .summary = "sixel images",
                .asksTerminal = true,
                .answered = [](const TerminalReplies& r) { return r.sixel; },
                .whenAnswered = "the device attributes list sixel",
                .makeEncoder = sixelEncoder},
    PictureMode{.name = "palette",
                .graphics = TerminalGraphics::paletteHalfBlocks,
                .summary = "half blocks in the screen's palette",
                .asksTerminal = true,
                .answered = [](const TerminalReplies& r) { return r.paletteReply; },
                .whenAnswered = "the palette entry was read back",
                .makeEncoder = paletteEncoder},
    PictureMode{.name = "blocks",
                .graphics = TerminalGraphics::halfBlocks,
                .summary = "half blocks in 24-bit or xterm colours",
                .asksTerminal = false,
                .answered = [](const TerminalReplies&) { return true; },
                .whenAnswered = "neither image protocol nor the palette answered",
                .makeEncoder = blocksEncoder},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const PictureMode> pictureModes() { return modes; }

const PictureMode* pictureModeOf(TerminalGraphics graphics) {
  for (const PictureMode& m : modes)
    if (m.graphics == graphics) return &m;
  return nullptr;
}

std::optional<TerminalGraphics> findPictureMode(std::string_view name) {
  // Checked before the rows because none of them carries this name. Matching is exact, so "Kitty"
  // gives nullopt.
  if (name == automaticPictureName) return TerminalGraphics::automatic;
  for (const PictureMode& m : modes)
    if (m.name == name) return m.graphics;
  return std::nullopt;
}

std::string pictureModeNames() {
  std::string names(automaticPictureName);
  // The separator goes before the name: " or " for the last row, a comma for the others, so a new
  // row needs no change here.
  for (std::size_t i = 0; i < modes.size(); ++i) names += (i + 1 == modes.size() ? " or " : ", ") + std::string(modes[i].name);
  return names;
}

}  // namespace firedemo::terminal
