// A recording stand-in for the windows around a run: the step list's
// selection, the Preferences panel's marks and Program List, the
// controller's program CRCs, a report document and a clock the test sets.
#pragma once

#include "RichAppender.h"
#include "RunControl.h"

#include <QMap>
#include <QStringList>
#include <QTextDocument>
#include <functional>
#include <tuple>

// Time that moves only when a test or a sleep moves it. `t` and `at` are independent: sleeping
// advances the seconds but leaves the date and time where they were, so the time stamps of one run
// are all equal unless the test changes `at`.
struct FakeClock : RunClock {
    double t = 1000;
    QDateTime at = QDateTime(QDate(2024, 3, 14), QTime(10, 15, 2));
    // What the window system does while a step lets it run.
    std::function<void()> onPump;
    double seconds() const override { return t; }
    QDateTime now() const override { return at; }
    // Pumping by itself takes no time. A loop that waits for `t` to grow must also sleep, or the
    // test must advance `t` in `onPump`.
    void pump() override
    {
        if (onPump)
            onPump();
    }
    // Returns at once; a sleep of 250 ms adds 0.25 to `t`.
    void sleepMs(int ms) override { t += ms / 1000.0; }
};

// Questions are answered from the public fields, which a test sets before the run. Many of the
// requests are logged in `calls` as short texts, so a test can compare their order as well as
// their presence; others only store their latest argument.
struct RunHostFake : RunHost {
    std::pair<int, int> selection{-1, -1};
    int current = 0;
    bool limitsInvalid = false;
    QString programList = QStringLiteral("90-93");
    bool programListValid = true;
    QMap<int, QString> controllerCrcs; // number -> CRC text or "?"
    bool templateMissing = false;
    QString shownTemplate;
    // Drives two answers together: when true the report counts as changed and the save prompt is
    // answered with a cancel.
    bool cancelSave = false;
    QStringList calls; // what the run asked for, in order
    QString stateText;
    RunButtons buttons;
    QList<std::tuple<int, QString, QDateTime>> dones;
    QTextDocument reportDoc;
    // Declared after `reportDoc`, so it is built over an existing document and destroyed before
    // it.
    RichAppender appender{&reportDoc};
    QStringList stepPictures, descriptions, values;

    std::pair<int, int> selectedRows() const override { return selection; }
    int currentRow() const override { return current; }
    void setCurrentRow(int row) override { current = row; }
    void setListRedraw(bool on) override { calls << QStringLiteral("redraw %1").arg(int(on)); }
    void showStepResult(int step) override { calls << QStringLiteral("result %1").arg(step); }
    // QStringList::value gives an empty text for a step beyond the list, so tests fill in only the
    // rows they need.
    QString stepPictureKey(int step) const override { return stepPictures.value(step); }
    QString descriptionCell(int step) const override { return descriptions.value(step); }
    QString valueCell(int step) const override { return values.value(step); }
    QImage picture(const QString&) const override { return QImage(); }
    bool limitsMarked() const override { return limitsInvalid; }
    bool checkProgramList(QStringList& table) override
    {
        calls << QStringLiteral("check program list");
        // The request is logged even when the list is refused, and the caller's table is then left
        // as it was.
        if (!programListValid)
            return false;
        // One entry for each program number 0 to 99. "90-93" marks entries 90 to 93 with "?"; a
        // single "5" has the same first and last part and marks only 5. Numbers above 99 would
        // index past the table.
        table = QStringList(100, QString());
        const QStringList range = programList.split(u'-');
        const int lo = range.first().toInt(), hi = range.last().toInt();
        for (int n = lo; n <= hi; ++n)
            table[n] = QStringLiteral("?");
        return true;
    }
    void selectPreferencesTab() override { calls << QStringLiteral("prefs tab"); }
    bool updateTemplate(const QString&) override { return templateMissing; }
    void getCrcList(QStringList& table) override
    {
        calls << QStringLiteral("crc list");
        // Only entries already marked are filled in, so checkProgramList has to run first. With
        // "90-93" a CRC held for program 12 is dropped. Each key must lie within the table.
        for (auto it = controllerCrcs.begin(); it != controllerCrcs.end(); ++it)
            if (!table[it.key()].isEmpty())
                table[it.key()] = it.value();
    }
    void transientOff() override { calls << QStringLiteral("transient off"); }
    void outputOff() override { calls << QStringLiteral("output off"); }
    void stopDataLog(int reason) override { calls << QStringLiteral("stop data log %1").arg(reason); }
    void closePrompt() override { calls << QStringLiteral("close prompt"); }
    // The host keeps ownership; the pointer stays good across reportInit, which clears the
    // document but does not replace it.
    RichAppender* report() override { return &appender; }
    QString reportTemplate() const override { return shownTemplate; }
    bool setReportTemplate(const QString& name) override
    {
        shownTemplate = name;
        return true;
    }
    bool reportDirty() const override { return cancelSave; }
    bool reportPromptSave() override
    {
        calls << QStringLiteral("prompt save");
        return !cancelSave;
    }
    void reportInit() override
    {
        calls << QStringLiteral("report init");
        reportDoc.clear();
    }
    void showReport() override { calls << QStringLiteral("show report"); }
    QString summarizePreferences() const override { return QString(); }
    QString summarizeSourceInfo() const override { return QString(); }
    QString summarizeComment(int) const override { return QString(); }
    void bringToFront() override {}
    void setRefreshEnabled(bool on) override { calls << QStringLiteral("refresh %1").arg(int(on)); }
    // Keeps only the latest text and buttons and is not logged in `calls`, so intermediate states
    // cannot be checked from here.
    void showRunState(const QString& text, const RunButtons& b, bool, bool) override
    {
        stateText = text;
        buttons = b;
    }
    void done(int code, const QString& desc, const QDateTime& date) override { dones.append({code, desc, date}); }

    bool shotArmed = false;
    QList<RunFigures> figures;
    QList<double> elapsedTimes;
    double transientSeconds = 0;
    // Nothing here clears the mark again; a test that checks for a second request resets it
    // itself.
    void armStepShot() override { shotArmed = true; }
    void setWaitCursor() override {}
    void updateStepStatus(int row) override { calls << QStringLiteral("step status %1").arg(row); }
    void showRunFigures(const RunFigures& f) override { figures << f; }
    void elapsed(double t) override { elapsedTimes << t; }
    void clearControllerError() override { calls << QStringLiteral("clear error"); }
    double transientElapsed() const override { return transientSeconds; }
    void promptProgress(double t) override { calls << QStringLiteral("prompt progress %1").arg(t); }
};
