#include "preview/KeyTranslation.h"

#include <SDL_keyboard.h>

namespace {

bool isEscapeEnd(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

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

std::string keyTextFromTerminal(const std::string& bytes, size_t& length) {
  length = 0;
  if (bytes.empty()) return std::string();
  const unsigned char c = static_cast<unsigned char>(bytes[0]);
  length = 1;
  if (c == 0x1B) {
    // A key such as an arrow arrives as ESC [ ... or ESC O ... ending in a
    // letter: one press, however many bytes.
    if (bytes.size() > 1 && (bytes[1] == '[' || bytes[1] == 'O')) {
      length = 2;
      while (length < bytes.size() && !isEscapeEnd(static_cast<unsigned char>(bytes[length]))) ++length;
      if (length < bytes.size()) ++length;
    }
    return "^[";
  }
  if (c < 0x20 || c == 0x7F) return std::string{'^', static_cast<char>(c ^ 0x40)};
  // The continuation bytes of a UTF-8 character belong to the same press.
  size_t more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  while (more > 0 && length < bytes.size() && isContinuationByte(static_cast<unsigned char>(bytes[length]))) {
    ++length;
    --more;
  }
  return bytes.substr(0, length);
}
