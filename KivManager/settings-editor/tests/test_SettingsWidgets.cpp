// The page models shown on widgets.
#include "SettingsWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <memory>

// The three pieces become five text blocks, numbered from 0: two from the first piece, two from
// the second and one from the last. Blocks 2 and 3 belong to the piece flagged true and must be
// red, the others black.
TEST(SettingsWidgets, InfoTextKeepsItsLinesAndColours)
{
    QTextEdit box;
    box.setPlainText("stale");
    const InfoText text = {{"Model: KIV-7\r\nExtended Query: No (old firmware)\r\n", false},
                           {"Unable to query the following values (Default values used):\r\n\tCT Location\r\n", true},
                           {"Voltage Range: 0 - 600", false}};
    ShowInfoText(&box, text);
    // The edit box reports its line breaks as "\n", so the CR LF pairs of the plain text are
    // converted before the comparison.
    EXPECT_EQ(box.toPlainText(), QString(InfoPlainText(text)).replace("\r\n", "\n"));
    const QTextDocument* doc = box.document();
    auto colourOf = [doc](int block) { return doc->findBlockByNumber(block).begin().fragment().charFormat().foreground().color(); };
    EXPECT_EQ(colourOf(0), QColor(0, 0, 0));
    EXPECT_EQ(colourOf(2), QColor(255, 0, 0));
    EXPECT_EQ(colourOf(3), QColor(255, 0, 0));
    EXPECT_EQ(colourOf(4), QColor(0, 0, 0));
    EXPECT_EQ(doc->findBlockByNumber(3).blockFormat().tabPositions().size(), 4);
}

TEST(SettingsWidgets, ControlsTakeTheModelAndUnchangedOnesStayQuiet)
{
    // The widgets have no parent, so this vector owns them; the three typed vectors only point to
    // them.
    std::vector<std::unique_ptr<QWidget>> owner;
    std::vector<QLineEdit*> num;
    std::vector<QCheckBox*> ckb;
    std::vector<QComboBox*> cbo;
    for (int i = 0; i < kNumCount; ++i) owner.emplace_back(num.emplace_back(new QLineEdit));
    for (int i = 0; i < kCkbCount; ++i) owner.emplace_back(ckb.emplace_back(new QCheckBox));
    for (int i = 0; i < kCboCount; ++i) owner.emplace_back(cbo.emplace_back(new QComboBox));
    const SetupWidgets w{num, ckb, cbo};

    // Starting from a capture gives a model that matches the widgets, so only the entries changed
    // below differ.
    SetupControls c = CaptureSetupControls(w);
    c.num[7] = {"45.00", false, true};
    c.ckb[2] = {1, true, false};
    c.cbo[8].items = {"Slave", "Master"};
    c.cbo[8].index = 1;
    ApplySetupControls(w, c);
    EXPECT_EQ(num[7]->text(), "45.00");
    EXPECT_FALSE(num[7]->isEnabled());
    EXPECT_TRUE(ckb[2]->isChecked());
    EXPECT_TRUE(ckb[2]->isHidden());
    EXPECT_EQ(cbo[8]->currentText(), "Master");

    // The spies are attached after the first apply, so they count only what writing back an
    // unchanged model emits. Emptying and refilling the combo box with signals on would show up as
    // index changes.
    QSignalSpy text(num[7], &QLineEdit::textChanged);
    QSignalSpy index(cbo[8], &QComboBox::currentIndexChanged);
    ApplySetupControls(w, CaptureSetupControls(w));
    EXPECT_EQ(text.count(), 0);
    EXPECT_EQ(index.count(), 0);
    EXPECT_EQ(CaptureSetupControls(w).cbo[8].items, QStringList({"Slave", "Master"}));
}
