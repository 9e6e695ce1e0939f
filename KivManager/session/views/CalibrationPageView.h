#pragma once

#include "CalibrationExchanges.h"
#include "CalibrationRows.h"

#include <QObject>
#include <QString>
#include <functional>

class ControllerEngine;
class KFactorsPage;
class KivError;
class PageRefresh;
class ProgZoCalPage;
class QTableWidget;
class QWidget;
class SessionLink;
class SessionPage;
class SessionReader;

// The calibration pages of a session window: kFactors (grid 0) and ProgZo
// Cal (grids 1 and 2), built here and bound to the session's calibration
// rows. The grids show the rows; a value typed into a cell goes through
// the rows to the settings file and, live, the controller, and the grids
// then show what the file holds.
class CalibrationPageView : public QObject {
    Q_OBJECT
public:
    // What the window adds: where failures are reported, how it shows a
    // page, the controller link (an error while there is none), its status
    // line cleared, and the Setup page's settings (read from the settings
    // file; a field's text and a list's index as the page shows them).
    struct Hooks {
        std::function<void(const KivError&)> report;
        std::function<void(SessionPage*)> show;
        std::function<SessionLink&()> link;
        std::function<void()> statusCleared;
        std::function<void()> readSetup;
        std::function<QString(int)> fieldText;
        std::function<int(int)> listIndex;
    };
    // `form` is the output form the window shows (the factors are shown
    // for it; a live read of the factors asks the controller for it).
    CalibrationPageView(ControllerEngine& engine, QWidget* pageArea, int& form, Hooks hooks);

    KFactorsPage* kFactorsPage() const { return mKFactors; }
    ProgZoCalPage* progZoPage() const { return mProgZo; }
    // Grid 0, 1 or 2; nullptr for any other.
    QTableWidget* grid(int index) const;
    CalibrationRows& rows() { return mRows; }
    const CalibrationRows& rows() const { return mRows; }
    // The pages' texts for the settings dump.
    const QString& kFactorsText() const { return mKFactorsText; }
    const QString& progZoDirectText() const { return mProgZoDirectText; }
    const QString& progZoXfmrText() const { return mProgZoXfmrText; }

    // Shows table kFactors for the window's form (in a live session shown
    // with the form the controller reports; no grid when it reports none);
    // show: the page comes into view.
    void ReadKFactors(bool show);
    // Shows table ProgZo (the page's controls hidden when the file has none).
    void ReadProgZoCal(bool show);
    // Sends the shown form's factors (send) and reads them back into the file.
    void UpdatekFactors(bool send);
    // Writes a value into cell (row, col) of grid 0 to 2 (see
    // CalibrationRows::UpdateTableField); refusals and failures are
    // reported, and the grid shows what the file holds afterwards.
    void UpdateTableField(int index, int row, int col, const QString& value);
    // The range of programmable output impedance for a form and coupling
    // from what the Setup and ProgZo Cal pages show; pages not filled yet
    // are read first (from the controller when readMissing).
    void CalcProgZoLimits(int form, const QString& coupling, float& min, float& max, bool readMissing = true);
    // The reader asks for the range in the middle of a simulated command.
    void bindReader(SessionReader* reader);
    // The page of that tab key ("kFactors" or "ProgZo Cal") read afresh
    // from the controller; false for another key.
    bool refreshFromController(const QString& key, const PageRefresh& refresh);

private:
    // Table kFactors shown for output form `form` (the grid hidden when the
    // file has none); returns its text.
    QString ShowKFactors(int form);
    // Table ProgZo shown; fills the two texts.
    void ShowProgZoCal(QString& directText, QString& xfmrText);
    CalibrationExchanges::Reads readerReads() const;
    // A grid's page shown afresh after an edit (written: after a write, not
    // a refusal).
    void shownAfresh(int grid, bool written);
    void report(const KivError& e) const;
    ControllerEngine& mEngine;
    int& mForm;
    Hooks mHooks;
    CalibrationRows mRows;
    KFactorsPage* mKFactors = nullptr;
    ProgZoCalPage* mProgZo = nullptr;
    QString mKFactorsText, mProgZoDirectText, mProgZoXfmrText;
};
