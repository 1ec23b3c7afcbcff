/*
 * Checks how a key press becomes key text by two roads: a press without a character gives its
 * entry at key-down, while typed characters come as text input and are split up there. A key-down
 * that yields text input must give nothing, or one press would be entered twice.
 */
#include "preview/KeyTranslation.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

namespace {

TEST(KeyTranslationTest, KeyDownGivesAnEntryOnlyForKeysWithoutText) {
  const struct {
    const char* name;
    int32_t keycode;
    uint16_t modifiers;
    bool entry;  // false: the press arrives as text input instead
  } cases[] = {
      {"q", SDLK_q, KMOD_NONE, false},
      {"Shift+q", SDLK_q, KMOD_LSHIFT, false},
      {"AltGr+q (right Alt)", SDLK_q, KMOD_RALT, false},
      {"AltGr+q (mode key)", SDLK_q, KMOD_MODE, false},
      {"Ctrl+q", SDLK_q, KMOD_LCTRL, true},
      {"left Alt+q", SDLK_q, KMOD_LALT, true},
      {"logo+q", SDLK_q, KMOD_LGUI, true},
      {"Escape", SDLK_ESCAPE, KMOD_NONE, true},
      {"Delete", SDLK_DELETE, KMOD_NONE, true},
      {"F1", SDLK_F1, KMOD_NONE, true},
      {"left arrow", SDLK_LEFT, KMOD_NONE, true},
      {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, true},
  };
  for (const auto& c : cases) {
    const std::string text = keyTextForKeyDown(c.keycode, c.modifiers, SDL_GetScancodeFromKey(c.keycode));
    EXPECT_EQ(!text.empty(), c.entry) << c.name;
    if (c.entry) {
      // A caret and one more byte; which byte follows is left open here.
      EXPECT_EQ(text.size(), 2u) << c.name;
      EXPECT_EQ(text[0], '^') << c.name;
    }
  }
}

TEST(KeyTranslationTest, TextInputGivesOneEntryPerCharacter) {
  EXPECT_EQ(keyTextsForTextInput("q"), std::vector<std::string>{"q"});
  EXPECT_EQ(keyTextsForTextInput("ab"), (std::vector<std::string>{"a", "b"}));
  // Splitting goes by UTF-8 character, not by byte: two bytes here, three in the next line.
  EXPECT_EQ(keyTextsForTextInput("\xC3\xA9q"), (std::vector<std::string>{"\xC3\xA9", "q"}));
  EXPECT_EQ(keyTextsForTextInput("\xE2\x82\xAC"), std::vector<std::string>{"\xE2\x82\xAC"});
  EXPECT_TRUE(keyTextsForTextInput("").empty());
}

}  // namespace
