#pragma once

// What the library window's tests share: waveforms to fill rows with, the
// rows filled as an owner fills them, and an item picked from the next
// popup menu.

#include "PopupKeys.h"
#include "ProgramCrc.h"
#include "frmWaves.h"

#include <QApplication>
#include <QDate>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <span>
#include <vector>

inline std::vector<float> constant(float v) { return std::vector<float>(1024, v); }
inline qint16 crcOf(const std::vector<float>& s) { return CalcWaveformCRC(std::span<const float>(s.data(), s.size())); }

// Row n gets "Wave n" with the samples rows[n - 1].
inline void fillRows(frmWaves& w, const std::vector<std::vector<float>>& rows)
{
    for (int n = 1; n <= int(rows.size()); ++n) {
        const std::vector<float>& s = rows[size_t(n - 1)];
        w.ReadWaveInfo(n, {QStringLiteral("Wave %1").arg(n), QStringLiteral("lib.wfl"),
                           QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), QStringLiteral("c"), crcOf(s),
                           frmWaves::CreatePreview(s), s});
    }
}

// Picks the item of the popup menu that opens next by its text: made the
// current one (the menu may remember the last), then Return. A missing or
// disabled item fails the test and closes the menu.
inline void pickFromNextPopup(const QString& item)
{
    PopupKeys::onNextMenu([item](QMenu* popup) {
        QAction* target = nullptr;
        for (QAction* a : popup->actions())
            if (a->text() == item)
                target = a;
        if (!target || !target->isEnabled()) {
            popup->close();
            FAIL() << item.toStdString() << (target ? " is disabled" : " is missing");
        }
        popup->setActiveAction(target);
        QTest::keyClick(popup, Qt::Key_Return);
    });
}
