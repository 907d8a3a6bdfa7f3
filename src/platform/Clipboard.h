#pragma once
// The system clipboard, for the texts a player carries between the game and elsewhere (a duel ID between two
// characters, the invitation's text).
#include <string>

namespace tv {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Puts the text on the clipboard; false when it could not be put there (the reason goes to the debug log).
    virtual bool setText(const std::string& text) = 0;
    // The text on the clipboard; empty when it holds none.
    virtual std::string text() = 0;
};

}  // namespace tv
