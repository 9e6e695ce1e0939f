#pragma once

// The oscillator controller: a second controller of the family that the
// end-of-line test drives as a signal source over GPIB. This class holds
// everything the oscillator window shows (setup fields, program 0 table,
// frequency, relay boxes, status panels) and runs every exchange with the
// controller; the window binds its widgets to it.
//
// Every exchange runs on the window thread. While one waits, windows
// repaint and the user's input is held back (the session's wait hook,
// which the window sets); Escape ends the wait. A controller that stays
// silent costs one timeout per action: once an exchange of an action timed
// out or was cancelled, the action's further exchanges are skipped.

#include "ActionExchanges.h"
#include "VisaSession.h"
#include "clsKiv.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VisaTransport;

class OscController : public QObject {
    Q_OBJECT
public:
    // One status bar panel as the window shows it.
    struct Panel {
        QString key;
        QString picture;   // image key, empty for none
        QString text;
        QString toolTip;
        bool raised = false;
        bool enabled = true;
    };
    struct PanelDesign {
        const char* key;
        const char* text;
        const char* toolTip;
        int width;   // twips; 0 takes the room left
    };
    static const std::vector<PanelDesign>& statusDesigns();
    static const std::vector<PanelDesign>& status1Designs();

    // The transport that a resource name reaches: nullptr leaves the name to
    // its own transport. By default the program's VisaSessionFactory.
    using TransportLookup = std::function<std::shared_ptr<VisaTransport>(const QString& name)>;

    explicit OscController(QObject* parent = nullptr);
    ~OscController() override;

    void setTransportLookup(TransportLookup lookup) { mLookup = std::move(lookup); }
    // What lets pending window work run once (SetBusy); by default window
    // events without the user's input.
    void setPump(std::function<void()> pump) { mPump = std::move(pump); }

    // ---- window life ----
    // Reads the stored settings and sets up the table; opens nothing.
    void Form_Load();
    // Stores the four settings.
    void SaveSettings() const;
    // The owner unloads the window: a connected controller is disconnected
    // first (its output switched off, its session closed), then the
    // settings are stored.
    void Unload();

    // ---- owner's members ----
    QString mIdn;
    bool mConnected = false;
    clsKiv mKiv;
    VisaSession kivVISA;
    QString GetConfigShort() const;
    QString GetConfigDetail() const;
    // Shows the value in the cell, writes it and reads it back. A value that
    // is not a number (a whole number for the waveform column) is refused:
    // the cell keeps its text and nothing is sent. False when refused.
    bool UpdateTableField(int index, int row, int col, const QString& value);
    void LinkColumn(int index, int col, bool link);
    void Disconnect();
    void Connect();
    void ClearError();

    // ---- the user's actions ----
    void cmdConnect_Click();
    void cmdQuery_Click();
    // A click on the header cell of a column: columns 1 and 2 toggle their link.
    void toggleLink(int col);
    // The frequency field: Enter (always writes), leaving it after typing
    // (writes when the value differs from what the controller holds), a
    // text set from outside (writes at once). A text that is no number is
    // refused: the last shown value comes back and nothing is written.
    // False when refused.
    bool frequencyEnter(const QString& text);
    bool frequencyLeft(const QString& text);
    bool setFrequencyText(const QString& text);
    // Escape in the frequency field: the field shows again the value the
    // controller reported last; nothing is written.
    void frequencyEscape();
    // A relay box set or cleared (0 AUX, 1 AM).
    void setRelayBox(int index, bool on);
    void staStatus_PanelClick(const QString& key);

    // ---- setup fields ----
    int board = 0;
    int address = 3;
    QString serialNumber = QStringLiteral("KO-000123");
    QDate calDue = QDate::currentDate();

    // ---- what the window shows ----
    const QString& caption() const { return mCaption; }
    bool setupShown() const { return mSetupShown; }
    bool setupEnabled() const { return mSetupEnabled; }
    bool controlsEnabled() const { return mControlsEnabled; }
    bool busy() const { return mBusy; }
    const std::vector<Panel>& panels() const { return mPanels; }
    const Panel* panel(const QString& key) const;
    const std::vector<Panel>& panels1() const { return mPanels1; }
    QString cell(int row, int col) const { return mCells[size_t(row)][size_t(col)]; }
    // Shows text in a cell without writing (the editor's live mirror).
    void showCell(int row, int col, const QString& text);
    bool linked(int col) const { return mLinked[size_t(col)]; }
    const QString& frequencyText() const { return mFreqText; }
    const QString& frequencyTag() const { return mFreqTag; }
    bool relayBox(int index) const { return mBoxes[size_t(index)]; }
    const QString& mErrorStr() const { return mErrorText; }
    const QString& mLastSent() const { return mLastSentText; }
    // The resource name as the status bar and the owner see it.
    QString resourceName() const { return kivVISA.RsrcName(); }
    // The number a cell or frequency text stands for, in controller text;
    // nothing when it is none (whole numbers only when `whole`).
    static std::optional<QString> numberText(const QString& text, bool whole);

signals:
    void Error(const QString& message);
    void ConnectState(int state);
    // Anything shown changed.
    void changed();
    void busyChanged(bool busy);

private:
    using Action = ActionExchanges::Scope;
    using SkipRest = ActionExchanges::SkipRest;
    // The exchanges of an action: skipped once one of the action's
    // exchanges timed out or was cancelled.
    void wr(const QString& command);
    QString rd();
    // Runs one step of a procedure that logs a failing step and goes on;
    // false when it failed or was skipped.
    bool step(const QString& firstLine, const std::function<void()>& fn);
    void SetBusy(bool busy);
    void LogError(const QString& message);
    QString errorText(const QString& first, const KivError& e) const;
    void EnableSetup(bool enabled);
    void EnableControls(bool enabled);
    void ResetPanel(const QString& key);
    void lightPanel(const QString& key, const QString& picture);
    Panel* findPanel(const QString& key);
    Panel* findPanel1(const QString& key);
    void setPicture(const QString& key, const QString& picture);
    void connectProcedure();
    void querySettings();
    void relayChanged(int index);
    bool frequencyWriteBack(const QString& text, bool always);
    void setBox(int index, bool on);
    QString tableKey(int row, int col) const;
    void refresh() { emit changed(); }

    TransportLookup mLookup;
    std::function<void()> mPump;
    QString mCaption = QStringLiteral("KIV Oscillator");
    bool mSetupShown = true;
    bool mSetupEnabled = true;
    bool mControlsEnabled = true;
    bool mBusy = false;
    std::vector<Panel> mPanels;
    std::vector<Panel> mPanels1;
    std::array<std::array<QString, 4>, 4> mCells;
    std::array<bool, 4> mLinked{};
    QString mFreqText;
    QString mFreqTag;
    QString mFreqShown;   // the last value the controller reported
    std::array<bool, 2> mBoxes{};
    QString mErrorText;
    QString mLastSentText;
    bool mBypassRelay = false;
    bool mBypassUpdate = false;
    ActionExchanges mExchanges;
};
