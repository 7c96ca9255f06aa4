// The program's screen as text: the buttons it has put up, laid out as the
// simulator's grid places them, and its texts as a person reads them. The
// stand-in prints them on its console and in its timeline.
#ifndef SHOTWRIGHT_PANEL_TEXT_H_
#define SHOTWRIGHT_PANEL_TEXT_H_

#include <string>
#include <vector>

#include "insim.h"

// A button the program has put on the screen.
struct ShownButton {
  byte clickId;      // ClickID
  byte reqi;         // ReqI, which a click report carries back
  byte style;        // BStyle
  byte left, top;    // L, T
  byte width;        // W
  byte height;       // H
  std::string text;  // Text up to its zero byte, colour codes included
};

// Text as a person reads it: the simulator's colour codes ("^0" to "^9")
// dropped and "^^" shown as one caret.
std::string stripColours(const std::string& text);

// The buttons laid out as text, one line per row of the simulator's button
// grid that holds a button, each shown as "[ClickID text]".
std::string renderPanel(const std::vector<ShownButton>& buttons);

// The buttons listed one a line with their place, size and style, or a line
// that says there are none.
std::string panelList(const std::vector<ShownButton>& buttons);

#endif  // SHOTWRIGHT_PANEL_TEXT_H_
