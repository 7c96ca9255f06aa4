/*
 * Turns the buttons into text, either as a sketch of the grid or as a plain list. Both pass each
 * label through stripColours, so colour codes take up no room in a cell. The sketch groups buttons
 * by top edge, then places each row's cells from left to right.
 */
#include "panel_text.h"

#include <algorithm>
#include <cstdio>
#include <map>

std::string stripColours(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '^' && i + 1 < text.size()) {
      char c = text[i + 1];
      if (c >= '0' && c <= '9') {
        ++i;
        continue;
      }
      // Consuming both carets keeps the second from starting a colour code.
      if (c == '^') {
        out.push_back('^');
        ++i;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string renderPanel(const std::vector<ShownButton>& buttons) {
  // Seven characters for every ten units of the simulator's 200-unit grid.
  std::map<int, std::vector<const ShownButton*>> rows;
  // The rows hold pointers into the caller's vector, and the map's ordering puts the smallest top
  // first.
  for (const ShownButton& b : buttons)
    rows[b.top].push_back(&b);
  std::string out;
  for (auto& [top, row] : rows) {
    std::sort(row.begin(), row.end(),
              [](const ShownButton* a, const ShownButton* b) {
                return a->left < b->left;
              });
    std::string line;
    for (const ShownButton* b : row) {
      std::size_t col = b->left * 7 / 10;
      // A width of 10 units scales to 7 and is raised to 8: seven characters, then the closing
      // bracket.
      std::size_t width = std::max<std::size_t>(b->width * 7 / 10, 8);
      // Built by appending: g++ 12 at -O3 warns (-Wrestrict) on the
      // inlined insert of "[" + std::string, a known false alarm.
      std::string cell = "[";
      cell += std::to_string(b->clickId);
      cell += ' ';
      cell += stripColours(b->text);
      if (cell.size() > width - 1)
        cell.resize(width - 1);
      cell += "]";
      // A cell whose column is already taken moves right after one blank instead of overwriting
      // its neighbour.
      if (line.size() < col)
        line.append(col - line.size(), ' ');
      else if (!line.empty())
        line.push_back(' ');
      line += cell;
    }
    char head[16];
    std::snprintf(head, sizeof(head), "%4d | ", top);
    out += head + line + "\n";
  }
  return out;
}

std::string panelList(const std::vector<ShownButton>& buttons) {
  if (buttons.empty())
    return "   (the program shows no buttons)\n";
  std::string out;
  for (const ShownButton& b : buttons) {
    out += "   ClickID " + std::to_string(b.clickId) + "  at " +
           std::to_string(b.left) + "," + std::to_string(b.top) + "  " +
           std::to_string(b.width) + "x" + std::to_string(b.height) +
           "  style " + std::to_string(b.style) + "  \"" +
           stripColours(b.text) + "\"\n";
  }
  return out;
}
