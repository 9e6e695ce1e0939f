// The ring dialog as a user meets it from the library: opened from the
// sample grid's menu, a ring waveform chosen with the keys, values typed,
// Accept, Cancel, the start and end check, a growing envelope refused with a
// message, and waveform #1 that offers no ring.

#include "frmRing.h"
#include "frmWaves.h"
#include "WavesTestSupport.h"

#include "DialogService.h"
#include "ScriptedDialogService.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class Owner : public WaveformOwner {
public:
    WaveformSituation waveformSituation() const override { return {1, 0, 1, 300}; }
};

struct Window {
    ScriptedDialogService dialogs;
    Owner owner;
    frmWaves w;
    explicit Window(const std::vector<std::vector<float>>& rows)
    {
        w.setWindowTitle(QStringLiteral("Kiv Studio Waveforms - SIM::KIV-74"));
        w.InitWaves(&owner, int(rows.size()), 1);
        fillRows(w, rows);
        w.resize(1000, 760);
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
    void clickRow(int n)
    {
        const QModelIndex at = w.tblWave->model()->index(n - 1, 1);
        QTest::mouseClick(w.tblWave->viewport(), Qt::LeftButton, {}, w.tblWave->visualRect(at).center());
    }
    void sampleCommand(const QString& item)
    {
        w.grid[0]->setFocus();
        pickFromNextPopup(item);
        QTest::keyClick(w.grid[0], Qt::Key_Menu);
    }
};

void typeValue(QDoubleSpinBox* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

} // namespace

TEST(frmWavesRing, RingsAcceptAndCancelReachTheLibrary)
{
    Window t({constant(50), constant(0), constant(100)});
    t.clickRow(2);
    t.dialogs.answerModal([&t](QDialog& d) {
        auto& ring = static_cast<frmRing&>(d);
        d.show();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Ring Edit - SIM::KIV-74"));
        EXPECT_EQ(ring.cboWave->count(), 3);
        EXPECT_EQ(ring.cboEnvelope->currentText(), QStringLiteral("Linear Fall"));
        EXPECT_FALSE(ring.num[6]->isVisible());
        // Opened on waveform 1 (50 everywhere): the ring is there at once.
        EXPECT_FLOAT_EQ(t.w.samples()[427], 10.0f);
        // The keys choose waveform 3 (100 everywhere).
        ring.cboWave->setFocus();
        QTest::keyClick(ring.cboWave, Qt::Key_Down);
        QTest::keyClick(ring.cboWave, Qt::Key_Down);
        EXPECT_EQ(ring.cboWave->currentIndex(), 2);
        EXPECT_FLOAT_EQ(t.w.samples()[426], 0.0f);
        EXPECT_FLOAT_EQ(t.w.samples()[427], 20.0f);
        EXPECT_FLOAT_EQ(t.w.samples()[625], 0.1f);
        EXPECT_FLOAT_EQ(t.w.samples()[626], 0.0f);
        // Accept: a second ring goes on top of the first.
        QTest::mouseClick(ring.cmdAccept, Qt::LeftButton);
        typeValue(ring.num[0], QStringLiteral("40"));
        EXPECT_FLOAT_EQ(t.w.samples()[427], 60.0f);
        // The start never passes the end.
        typeValue(ring.num[1], QStringLiteral("300"));
        EXPECT_DOUBLE_EQ(ring.num[1]->value(), 220.0);
        // A growing envelope that leaves the range is refused with a message
        // and the library keeps the last result.
        ring.cboEnvelope->setFocus();
        QTest::keyClick(ring.cboEnvelope, Qt::Key_Down);   // Exponential Fall
        EXPECT_TRUE(ring.num[6]->isVisible());
        EXPECT_EQ(ring.lbl[9]->text(), QStringLiteral("e**(-t/Decay)"));
        const std::vector<float> before = t.w.samples();
        typeValue(ring.num[6], QStringLiteral("-0.01"));
        typeValue(ring.num[3], QStringLiteral("1"));
        typeValue(ring.num[1], QStringLiteral("0"));
        typeValue(ring.num[2], QStringLiteral("360"));
        EXPECT_EQ(t.dialogs.prompts(QStringLiteral("msgbox")).size(), 1u);
        if (!t.dialogs.prompts(QStringLiteral("msgbox")).empty()) {
            EXPECT_EQ(t.dialogs.prompts(QStringLiteral("msgbox")).back().title, QStringLiteral("Ring"));
        }
        EXPECT_NE(t.w.samples(), before);   // the shorter windows before it did ring
        const std::vector<float> lastGood = t.w.samples();
        typeValue(ring.num[5], QStringLiteral("10"));
        EXPECT_EQ(t.w.samples(), lastGood);
        // Cancel: the accepted wave comes back.
        QTest::mouseClick(ring.cmdCancel, Qt::LeftButton);
        return int(d.result());
    });
    t.sampleCommand(QStringLiteral("Ring..."));
    ASSERT_EQ(t.dialogs.prompts(QStringLiteral("modal")).size(), 1u);
    EXPECT_FLOAT_EQ(t.w.samples()[427], 20.0f);
    EXPECT_FLOAT_EQ(t.w.samples()[0], 0.0f);
    EXPECT_TRUE(t.w.WaveDirty());
    EXPECT_EQ(t.w.table().row(2).crcText, QString::number(crcOf(t.w.samples())));

    // Waveform #1 offers no ring.
    t.dialogs.answerMsgBox(vbNo);
    t.clickRow(1);
    ASSERT_EQ(t.w.currentWaveform(), 1);
    for (QAction* a : t.w.findChild<QMenu*>(QStringLiteral("SamplePopup"))->actions())
        if (a->text() == QStringLiteral("Ring...")) {
            EXPECT_FALSE(a->isEnabled());
        }
}
