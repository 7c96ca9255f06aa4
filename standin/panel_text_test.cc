#include "panel_text.h"

#include <gtest/gtest.h>

namespace {

TEST(StripColours, DropsColourCodesAndKeepsEscapedCarets) {
  struct Row {
    const char* text;
    const char* shown;
  } rows[] = {
      {"^1[New Camera] = ^3insert", "[New Camera] = insert"},
      {"a ^^ b", "a ^ b"},
      {"^^1", "^1"},     // an escaped caret does not start a colour code
      {"^x ^", "^x ^"},  // not codes: kept as they are
      {"^9^0", ""},
  };
  for (const Row& row : rows)
    EXPECT_EQ(stripColours(row.text), row.shown) << row.text;
}

TEST(RenderPanel, RowsByTopCellsByLeft) {
  std::vector<ShownButton> buttons = {
      {112, 1, 40, 0, 70, 40, 10, "^2new cam here"},
      {0, 1, 40, 0, 80, 40, 10, "cam ^50 ^3at 100^4(0min1^4)"},
      {111, 1, 16, 100, 0, 40, 10, "Shotwright active"},
  };
  EXPECT_EQ(renderPanel(buttons), "   0 | " + std::string(70, ' ') +
                                      "[111 Shotwright active]\n" +
                                      "  70 | [112 new cam here]\n" +
                                      "  80 | [0 cam 0 at 100(0min1)]\n");
  EXPECT_EQ(renderPanel({}), "");
}

TEST(RenderPanel, CellsAreCutToTheirWidthAndNeverOverlap) {
  // Two buttons 10 units wide side by side: each cell holds 7 characters,
  // brackets included, and a cell that would run into the next is followed
  // by one blank.
  std::vector<ShownButton> buttons = {
      {2, 1, 0, 10, 50, 10, 10, "second"},
      {1, 1, 0, 0, 50, 10, 10, "a long first label"},
  };
  EXPECT_EQ(renderPanel(buttons), "  50 | [1 a lo] [2 seco]\n");
}

TEST(PanelList, ListsEveryButtonOrSaysThereAreNone) {
  EXPECT_EQ(panelList({}), "   (the program shows no buttons)\n");
  EXPECT_EQ(panelList({{112, 1, 40, 5, 70, 40, 10, "^2new cam"}}),
            "   ClickID 112  at 5,70  40x10  style 40  \"new cam\"\n");
}

}  // namespace
