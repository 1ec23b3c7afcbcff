#include "preview/KeyTranslation.h"

#include <SDL_keyboard.h>

namespace {

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string keyTextForKeyDown(int32_t keycode, uint16_t modifiers, int scancode) {
  // Control, left Alt and the logo key make a press a command with no
  // character. AltGr (right Alt, or the mode key) only picks a key's third
  // character, which arrives as text input like any other.
  const bool command = (modifiers & (KMOD_CTRL | KMOD_LALT | KMOD_GUI)) != 0;
  const bool printable = (keycode & SDLK_SCANCODE_MASK) == 0 && keycode >= 0x20 && keycode != SDLK_DELETE;
  if (printable && !command) return std::string();
  return std::string{'^', static_cast<char>('@' + (scancode & 0x3F))};
}

std::vector<std::string> keyTextsForTextInput(const char* text) {
  std::vector<std::string> entries;
  for (size_t at = 0; text[at] != 0;) {
    size_t length = 1;
    while (text[at + length] != 0 && isContinuationByte(static_cast<unsigned char>(text[at + length]))) ++length;
    entries.emplace_back(text + at, length);
    at += length;
  }
  return entries;
}
