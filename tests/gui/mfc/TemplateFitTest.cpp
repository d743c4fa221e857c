// Controls of a template that grow to show their whole text, and what makes
// room for them: the neighbour to the right moves away, the group box around
// grows, a column of controls widens together, the window grows (a fixed
// size stays fixed, at the new size), and nothing shrinks again.
#include <cmath>
#include <string>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "gui/mfc/WindowTestSupport.h"

namespace {

// A group holding a caption with a drop-down list right of it, two combo
// boxes in a column below, and a row of two buttons under the group.
const char* const kTemplate =
    "dialog 9101 popup 140 110 - \"Fit\"\n"
    "control 9111 group   4  4 132 70 - \"Group\"\n"
    "control 9112 static  8 14  40 10 - \"\"\n"
    "control 9113 combo  56 12  40 14 droplist \"\"\n"
    "control 9114 combo  56 32  40 14 droplist \"\"\n"
    "control 9115 combo  56 52  40 14 droplist \"\"\n"
    "control 9116 button  8 84  40 16 - \"\"\n"
    "control 9117 button 56 84  40 16 - \"\"\n";

int Right(const QWidget* w) { return w->x() + w->width(); }

int Width(const QWidget* w, const QString& text)
{
    return static_cast<int>(std::ceil(QFontMetricsF(w->font()).horizontalAdvance(text)));
}

class TemplateFit : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(RegisterDialogTemplate(QString::fromLatin1(kTemplate)));
        ASSERT_TRUE(dialog.Create(9101, nullptr));
        for (int id = 9111; id <= 9117; ++id) before[id - 9111] = dialog.GetDlgItem(id)->geometry();
        windowBefore = dialog.GetWidget()->size();
    }
    void TearDown() override
    {
        dialog.DestroyWindow();
        WindowTest::TearDown();
    }
    QWidget* Item(int id) const { return dialog.GetDlgItem(id); }
    QRect Before(int id) const { return before[id - 9111]; }

    CDialog dialog{9101};
    QRect before[7];
    QSize windowBefore;
};

TEST_F(TemplateFit, ShortTextsChangeNothing)
{
    dialog.SetDlgItemText(9112, QStringLiteral("Port"));
    dialog.SetDlgItemText(9116, QStringLiteral("OK"));
    qobject_cast<QComboBox*>(Item(9113))->addItem(QStringLiteral("9600"));
    for (int id = 9111; id <= 9117; ++id) EXPECT_EQ(Item(id)->geometry(), Before(id)) << id;
    EXPECT_EQ(dialog.GetWidget()->size(), windowBefore);
}

TEST_F(TemplateFit, ALongCaptionPushesItsNeighbourAndGrowsTheGroupAndTheWindow)
{
    const QString caption = QStringLiteral("A caption far longer than its place");
    dialog.SetDlgItemText(9112, caption);
    auto* label = qobject_cast<QLabel*>(Item(9112));
    EXPECT_GE(label->contentsRect().width(), Width(label, caption));
    // The list right of it keeps a gap of at most six pixels; the combo
    // boxes below it (not beside the caption) stay.
    EXPECT_EQ(Item(9113)->x(), Right(label) + 6);
    EXPECT_EQ(Item(9114)->geometry(), Before(9114));
    // The group keeps its right margin to its widest control, the window
    // its margin to the group.
    const int groupMargin = Right(Item(9111)) - Right(Item(9113));
    EXPECT_EQ(groupMargin, Before(9111).x() + Before(9111).width() - (Before(9113).x() + Before(9113).width()));
    EXPECT_EQ(dialog.GetWidget()->width() - Right(Item(9111)), windowBefore.width() - (Before(9111).x() + Before(9111).width()));
    // The buttons below the group do not move.
    EXPECT_EQ(Item(9116)->geometry(), Before(9116));
    EXPECT_EQ(Item(9117)->geometry(), Before(9117));

    // Moved back to the template's place, it keeps the room its text needs.
    label->setGeometry(Before(9112));
    EXPECT_GE(label->contentsRect().width(), Width(label, caption));
}

TEST_F(TemplateFit, AColumnOfListsWidensTogetherAndAButtonRowMakesRoom)
{
    auto* middle = qobject_cast<QComboBox*>(Item(9114));
    middle->addItem(QStringLiteral("Transparent with end of transmission"));
    for (int id : {9113, 9114, 9115}) {
        EXPECT_EQ(Item(id)->x(), Before(id).x()) << id;
        EXPECT_EQ(Item(id)->width(), middle->width()) << id;
    }
    EXPECT_GT(middle->width(), Before(9114).width());
    EXPECT_GE(Right(Item(9111)), Right(middle) + 6);

    // The first button's text pushes the second along the row.
    const QString text = QStringLiteral("Connect to the radio");
    dialog.SetDlgItemText(9116, text);
    auto* first = qobject_cast<QPushButton*>(Item(9116));
    EXPECT_GE(first->width(), Width(first, text));
    EXPECT_EQ(Item(9117)->x(), Right(first) + 6);
    EXPECT_EQ(Item(9117)->y(), Before(9117).y());
    EXPECT_TRUE(dialog.GetWidget()->rect().contains(Item(9117)->geometry()));
    EXPECT_FALSE(first->geometry().intersects(Item(9117)->geometry()));
}

TEST_F(TemplateFit, AFixedSizeWindowStaysFixedAtTheSizeItsContentsNeed)
{
    QWidget* window = dialog.GetWidget();
    window->setFixedSize(window->size());
    dialog.SetDlgItemText(9117, QStringLiteral("A button text far too long for the window"));
    EXPECT_GT(window->width(), windowBefore.width());
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_TRUE(window->rect().contains(Item(9117)->geometry()));
}

}  // namespace
