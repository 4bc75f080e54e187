// Where the arrow keys take the focus: the choice among boxes, without widgets.

#include "ui_kit/focus_traversal.h"

#include <gtest/gtest.h>

using namespace talv;
using Direction = FocusTraversal::Direction;

namespace {

const char *nameOf(Direction direction)
{
    switch (direction) {
    case Direction::left:
        return "left";
    case Direction::right:
        return "right";
    case Direction::up:
        return "up";
    case Direction::down:
        break;
    }
    return "down";
}

} // namespace

TEST(FocusTraversal, GoesToTheNearestBoxThatWayOrNowhere)
{
    struct Case
    {
        const char *what;
        QRect from;
        QList<QRect> candidates;
        Direction direction;
        std::optional<qsizetype> expected;
    };
    // A row of three pills 100 x 40, 20 apart, and two cards below them.
    const QRect a(0, 0, 100, 40);
    const QRect b(120, 0, 100, 40);
    const QRect c(240, 0, 100, 40);
    const QRect cardLeft(0, 100, 140, 60);
    const QRect cardRight(150, 100, 190, 60);
    const QList<QRect> page{a, b, c, cardLeft, cardRight};
    const Case cases[] = {
        {"the neighbour in the row", b, page, Direction::right, 2},
        {"the neighbour the other way", b, page, Direction::left, 0},
        {"nothing further right: stays", c, page, Direction::right, std::nullopt},
        {"nothing above the row: stays", a, page, Direction::up, std::nullopt},
        {"down into the card under it", a, page, Direction::down, 3},
        {"down from a pill over two cards: the one more under it", b, page, Direction::down, 4},
        {"up from a card: the pill most over it", cardRight, page, Direction::up, 2},
        {"left from the right card: the left card, not a pill", cardRight, page, Direction::left,
         3},
        // Ahead in the band beats nearer but off to the side.
        {"in the band first",
         QRect(0, 0, 100, 40),
         {QRect(120, 60, 100, 40), QRect(500, 10, 100, 40)},
         Direction::right,
         1},
        // Off the band only: the distance across counts twice the distance along.
        {"off the band: across weighs double",
         QRect(0, 0, 100, 40),
         {QRect(130, 100, 100, 40), QRect(200, 50, 100, 40)},
         Direction::right,
         1},
        {"equally near and equally off: the one further left",
         QRect(100, 0, 100, 40),
         {QRect(150, 100, 100, 40), QRect(50, 100, 100, 40)},
         Direction::down,
         1},
        {"equally near: the one less off to the side",
         QRect(100, 0, 100, 40),
         {QRect(0, 100, 150, 40), QRect(140, 100, 100, 40)},
         Direction::down,
         1},
        {"equally near in a column: the one higher up",
         QRect(0, 40, 100, 60),
         {QRect(200, 60, 100, 40), QRect(200, 40, 100, 40)},
         Direction::right,
         1},
        // Overlapping boxes: reached when their centre and far edge lie beyond.
        {"overlapping, reaching further: reached",
         QRect(0, 0, 100, 100),
         {QRect(60, 20, 100, 40)},
         Direction::right,
         0},
        {"overlapping, not beyond the far edge: not reached",
         QRect(0, 0, 100, 100),
         {QRect(60, 20, 30, 40)},
         Direction::right,
         std::nullopt},
        {"overlapping, behind: not reached",
         QRect(0, 0, 100, 100),
         {QRect(60, 20, 100, 40)},
         Direction::left,
         std::nullopt},
        {"the same box: not reached", a, {a}, Direction::down, std::nullopt},
        {"empty boxes are skipped", a, {QRect(200, 0, 0, 0), b}, Direction::right, 1},
        {"no candidates", a, {}, Direction::left, std::nullopt},
    };
    for (const Case &item : cases) {
        EXPECT_EQ(FocusTraversal::nearest(item.from, item.candidates, item.direction),
                  item.expected)
            << item.what << " (" << nameOf(item.direction) << ")";
    }
}

TEST(FocusTraversal, KnowsTheArrowsAndTheBackKeys)
{
    EXPECT_EQ(FocusTraversal::directionOf(Qt::Key_Left), Direction::left);
    EXPECT_EQ(FocusTraversal::directionOf(Qt::Key_Right), Direction::right);
    EXPECT_EQ(FocusTraversal::directionOf(Qt::Key_Up), Direction::up);
    EXPECT_EQ(FocusTraversal::directionOf(Qt::Key_Down), Direction::down);
    EXPECT_EQ(FocusTraversal::directionOf(Qt::Key_Tab), std::nullopt);
    EXPECT_TRUE(FocusTraversal::isBackKey(Qt::Key_Escape));
    EXPECT_TRUE(FocusTraversal::isBackKey(Qt::Key_Backspace));
    EXPECT_FALSE(FocusTraversal::isBackKey(Qt::Key_Select));
    EXPECT_FALSE(FocusTraversal::isBackKey(Qt::Key_Return));
}
