// The Studio's side of its adjust panel: opening it from the Frequency frame
// and handling its three events.

#include "frmKivStudio.h"

#include "NumberText.h"
#include "ReplyParsing.h"
#include "StudioAdjust.h"
#include "Twips.h"
#include "frmAdjust.h"
#include "frmViewEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include "MarkerSlider.h"
#include <QTableWidget>
#include <cmath>

StudioAdjust* frmKivStudio::adjustPanel() const
{
    return dynamic_cast<StudioAdjust*>(mOwned.adjust.get());
}

void frmKivStudio::bindAdjustOpeners()
{
    QList<QWidget*> watched{fra[0], lbl[0], ckbAutoSpan, num[0], slider[0]};
    for (QRadioButton* o : optFreq)
        watched << o;
    for (QWidget* w : watched)
        if (w)
            w->installEventFilter(this);
}

bool frmKivStudio::adjustMouseDown(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::MouseButtonPress)
        return false;
    const Qt::MouseButton button = static_cast<QMouseEvent*>(e)->button();
    if (watched == fra[0]) {
        fra_MouseDown(0, button);
        return true;
    }
    if (watched == lbl[0]) {
        lbl_MouseDown(0, button);
        return true;
    }
    bool opener = watched == ckbAutoSpan || watched == num[0] || watched == slider[0];
    for (QRadioButton* o : optFreq)
        opener = opener || watched == o;
    if (opener && button == Qt::RightButton) {
        fra_MouseDown(0, button);
        return true;
    }
    return false;
}

void frmKivStudio::fra_MouseDown(int index, Qt::MouseButton button)
{
    if (index == 0 && button == Qt::RightButton) {
        // Beside the Frequency frame: its vertical middle and right edge.
        if (StudioAdjust* panel = adjustPanel()) {
            const QPoint p = fra[0]->mapToGlobal(QPoint(fra[0]->width(), fra[0]->height() / 2));
            panel->ShowAdjust(Twips::fromPixels(p.y()), Twips::fromPixels(p.x()), 4, true, 0);
        }
        return;
    }
    if (tblProgram && tblProgram->isVisible())
        tblProgram->setFocus();
}

void frmKivStudio::lbl_MouseDown(int index, Qt::MouseButton button)
{
    if (index == 0 && button == Qt::RightButton)
        fra_MouseDown(0, button);
    else if (tblProgram && tblProgram->isVisible())
        tblProgram->setFocus();
}

void frmKivStudio::mFrmAdjust_CheckBoxChanged(int phase, int mode, int state)
{
    (void)state;
    if (mode == 4)
        return;
    // The engine toggles the phase's link and raises UpdateTableLinks, which
    // repaints the grid and the panel's boxes.
    try {
        engine().cells().TableLinkClick(3, phase, mode);
    } catch (...) {
    }
}

void frmKivStudio::mFrmAdjust_AdjustChanged(const QString& field, const QString& data)
{
    StudioAdjust* panel = adjustPanel();
    if (!panel || !panel->form())
        return;
    if (slider[0]) {
        // The frequency choice tests against the limits the panel shows.
        const double lo = KivText::parseInvariant(panel->form()->FreqLimMin()).value_or(slider[0]->minimum());
        const double hi = KivText::parseInvariant(panel->form()->FreqLimMax()).value_or(slider[0]->maximum());
        slider[0]->setRange(lo, hi);
    }
    if (!UpdateNow())
        return;
    static const QStringList names{QStringLiteral("Volt Ramp"), QStringLiteral("Freq Lim Min"),
                                   QStringLiteral("Freq Lim Max"), QStringLiteral("Volt Lim Min"),
                                   QStringLiteral("Volt Lim Max")};
    const int i = names.indexOf(field);
    if (i >= 0)
        panel->setEngineSetupText(6 + i, data);
}

void frmKivStudio::mFrmAdjust_PhaseChanged(int phase, int mode, const QString& data)
{
    if (mode == 4) {
        // The frequency as if it had been chosen on the Frequency frame: the
        // choice checks it and stages or writes it.
        ShowFrequency(data);
        return;
    }
    // A phase's volts or angle: exactly like a value typed into that cell.
    if ((mode != 1 && mode != 3) || phase < 1 || phase > 3)
        return;
    mEditRow = phase;
    mEditCol = mode;
    mCellEditSaved = tblProgram->item(phase, mode)->text();
    txtCellEdit->setText(data);
    mForceCommit = true;
    ValidateCellEdit();
}
