/*
 * Moves plain page models to and from Qt widgets. The Info text goes one way, into a text box. The
 * setup controls go both ways: CaptureSetupControls reads the widgets into a SetupControls value,
 * the caller changes that value, and ApplySetupControls writes back what differs. Both functions
 * match model and widget by array index, so they must walk the arrays alike.
 */
#include "SettingsWidgets.h"

#include "Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

void ShowInfoText(QTextEdit* box, const InfoText& text)
{
    box->clear();
    QTextCursor cur(box->document());
    QTextBlockFormat para;
    para.setLeftMargin(0);
    QList<QTextOption::Tab> tabs;
    // A twip is a twentieth of a point, so the stops lie 20 points apart before the conversion to
    // pixels.
    for (int t : {400, 800, 1200, 1600})
        tabs << QTextOption::Tab(Twips::toPixels(t), QTextOption::LeftTab);
    para.setTabPositions(tabs);
    cur.setBlockFormat(para);
    for (const InfoRun& run : text) {
        QTextCharFormat f;
        f.setForeground(run.red ? QColor(255, 0, 0) : QColor(0, 0, 0));
        // Each CR LF ends a paragraph, which keeps the format of the first.
        const QStringList lines = run.text.split(QStringLiteral("\r\n"));
        // A block is inserted between lines, not after them. "a\r\n" splits into "a" and an empty
        // line, so the next run starts in a fresh paragraph; a run without a line end is continued
        // on the same line.
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                cur.insertBlock(para);
            if (!lines[i].isEmpty())
                cur.insertText(lines[i], f);
        }
    }
}

SetupControls CaptureSetupControls(const SetupWidgets& w)
{
    SetupControls c;
    // The shorter of model and widget array sets the limit. A null entry is a control this page
    // does not hold; its state keeps the defaults of SetupControls.
    for (int i = 0; i < kNumCount && i < int(w.num.size()); ++i)
        if (w.num[i])
            c.num[i] = {w.num[i]->text(), w.num[i]->isEnabled(), !w.num[i]->isHidden()};
    for (int i = 0; i < kCkbCount && i < int(w.ckb.size()); ++i)
        if (w.ckb[i])
            c.ckb[i] = {w.ckb[i]->isChecked() ? 1 : 0, w.ckb[i]->isEnabled(), !w.ckb[i]->isHidden()};
    for (int i = 0; i < kCboCount && i < int(w.cbo.size()); ++i) {
        QComboBox* b = w.cbo[i];
        if (!b)
            continue;
        ListState& l = c.cbo[i];
        for (int k = 0; k < b->count(); ++k)
            l.items << b->itemText(k);
        l.index = b->currentIndex();
        l.enabled = b->isEnabled();
        l.visible = !b->isHidden();
    }
    return c;
}

void ApplySetupControls(const SetupWidgets& w, const SetupControls& c)
{
    for (int i = 0; i < kNumCount && i < int(w.num.size()); ++i) {
        QLineEdit* e = w.num[i];
        if (!e)
            continue;
        if (e->text() != c.num[i].text)
            e->setText(c.num[i].text);
        e->setEnabled(c.num[i].enabled);
        e->setHidden(!c.num[i].visible);
    }
    for (int i = 0; i < kCkbCount && i < int(w.ckb.size()); ++i) {
        QCheckBox* b = w.ckb[i];
        if (!b)
            continue;
        if (b->isChecked() != (c.ckb[i].value != 0))
            b->setChecked(c.ckb[i].value != 0);
        b->setEnabled(c.ckb[i].enabled);
        b->setHidden(!c.ckb[i].visible);
    }
    for (int i = 0; i < kCboCount && i < int(w.cbo.size()); ++i) {
        QComboBox* b = w.cbo[i];
        if (!b)
            continue;
        const ListState& l = c.cbo[i];
        QStringList now;
        for (int k = 0; k < b->count(); ++k)
            now << b->itemText(k);
        // Refilling an emptied list selects its first item by itself, so the index must be
        // compared and set after this step, not before.
        if (now != l.items) {
            b->clear();
            b->addItems(l.items);
        }
        if (b->currentIndex() != l.index)
            b->setCurrentIndex(l.index);
        b->setEnabled(l.enabled);
        b->setHidden(!l.visible);
    }
}
