#ifndef AVI2TESSRA_PREVIEW_KEYTRANSLATION_H_
#define AVI2TESSRA_PREVIEW_KEYTRANSLATION_H_

#include <cstdint>
#include <string>
#include <vector>

// Key presses from the window as the key poll hands them out, in the words
// ConsoleKeys uses for the terminal's: a key that yields a character gives
// that character (its UTF-8 bytes together), any other key a text of two
// characters, "^" and a letter or sign, which is never "q".

// What the window's key-down event of a key gives, or the empty text when
// the press also arrives as text input (and is taken from there, so that one
// press gives one entry). `keycode` and `modifiers` are SDL's, `scancode`
// the key's position.
std::string keyTextForKeyDown(int32_t keycode, uint16_t modifiers, int scancode);

// The entries of one text input event, one per character.
std::vector<std::string> keyTextsForTextInput(const char* text);

// What a request to close the window gives.
constexpr char kCloseRequestText[] = "^W";

#endif  // AVI2TESSRA_PREVIEW_KEYTRANSLATION_H_
