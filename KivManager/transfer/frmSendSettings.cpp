/*
 * Writes a settings file to a controller, step by step in a grid, over the window's own connection
 * or one borrowed from a lender. InitTable opens the file read-only in mWriter, gridClicked sets
 * which optional steps run, and runSteps checks the file, opens the link and then drives mWriter
 * through the steps in a fixed order. mActionImage holds the choice for each row: 1 means skip and
 * 2 means chosen. Cancelling works through the shared flag mCancel, which the run tests between
 * steps and which unload reports and clears. mKiv points to the session in use, and mWriter.mKiv
 * must change together with it.
 */
#include "frmSendSettings.h"

#include "DialogService.h"
#include "ExchangeWait.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "ProgramRecords.h"
#include "ReplyParsing.h"
#include "SettingsDatabase.h"
#include "SettingsLender.h"
#include "SettingsReader.h"
#include "StepGrid.h"
#include "TransferPictures.h"
#include "VisaSession.h"
#include "clsKiv.h"
#include "frmConnectSettings.h"

#include <QApplication>
#include <optional>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// BadData errors are shown with their description alone; other numbers get a lead-in saying that
// the write failed.
QString errorText(const KivError& e)
{
    if (e.number() == KivErr::BadData)
        return e.description();
    return QStringLiteral("Error writing KIV Settings. ") + e.description();
}

// A Setup value for the hardware question: "." read, shown with two decimals.
QString ratioText(const QString& stored)
{
    // A stored "2.5" is shown as "2.50". Text that does not parse as a number is shown as it
    // stands, so the user still sees what the file holds.
    const auto v = KivText::parseInvariant(stored);
    return v ? FormatInvariant(*v, QStringLiteral("0.00")) : stored;
}

} // namespace

frmSendSettings::frmSendSettings(QWidget* parent) : TransferDialog(parent)
{
    setObjectName(QStringLiteral("frmSendSettings"));
    setWindowTitle(QStringLiteral("Write KIV settings"));
    mRestRow = RowProgZo + 1;
    mWait = new ExchangeWait(this);
    // The VISA session is made first because the controller session is initialised with a bare
    // pointer to it. Both belong to the window, and a borrowed session never replaces mOwnKiv,
    // only mKiv.
    kivVISA = std::make_unique<VisaSession>();
    mOwnKiv = std::make_unique<clsKiv>();
    mOwnKiv->Init(kivVISA.get());
    // On its own link the window answers the simulator's request for the
    // impedance limits from the file it writes; over a borrowed link the
    // session window that lends it answers.
    connect(mOwnKiv.get(), &clsKiv::CalcProgZoLimits, this, &frmSendSettings::fileProgZoLimits);
    setKiv(mOwnKiv.get());
    buildControls();
    refreshInterface();
    connect(&mWriter, &SettingsWriter::StatusRow, this, [this](int row, const QString& text) {
        // Rows 1 to 7 are the steps. Any other row number from the writer is dropped, as setResult
        // uses the grid item without testing it.
        if (row >= 1 && row <= 7)
            setResult(row, text);
    });
    connect(&mWriter, &SettingsWriter::StatusMessage, this, &frmSendSettings::StatusMessage);
    // The bar is drawn from the writer's own Min, Max and Value, while listeners outside the
    // window receive only the percentage.
    connect(&mWriter, &SettingsWriter::Progress, this, [this](int percent) {
        showProgress(mWriter.prgStatus.Min, mWriter.prgStatus.Max, mWriter.prgStatus.Value);
        emit Progress(percent);
    });
}

frmSendSettings::~frmSendSettings()
{
    // unload has already closed these when it ran. This branch covers a window destroyed without
    // it, so the file, the VISA session and the simulator link are closed either way.
    if (!mUnloaded) {
        mWriter.mdb.close();
        kivVISA->Close();
        if (SimulatorLink* sim = mOwnKiv->simulator())
            sim->close();
    }
}

// Switches the window and its writer to another controller session. Both pointers change here
// because runSteps sends some commands through mKiv itself and the rest through mWriter. The
// pointer does not carry ownership.
void frmSendSettings::setKiv(clsKiv* kiv)
{
    // The old session's connections to this window go first, so that a session no longer in use
    // cannot raise ShutDown here.
    if (mKiv)
        disconnect(mKiv, nullptr, this, nullptr);
    mKiv = kiv;
    mWriter.mKiv = kiv;
    if (mKiv)
        connect(mKiv, &clsKiv::ShutDown, this, &frmSendSettings::ShutDown);
}

// Answers through the pointers, so the results must be in place when the signal returns.
// ProgZoLimitInputs reads the file before the calculation starts, so an error raised there leaves
// min and max as the caller set them. KivError is caught here because an exception must not pass
// through a Qt signal.
void frmSendSettings::fileProgZoLimits(int* kivForm, QString* coupling, float* min, float* max)
{
    // Asked in the middle of a simulated command: worked out from the file
    // alone, with no exchange on the link.
    try {
        if (mWriter.mdb.isOpen())
            CalcProgZoLimits(SettingsDb::ProgZoLimitInputs(mWriter.mdb), *kivForm, *coupling, *min, *max);
    } catch (const KivError&) {
        // A file without the calibration or configuration sets no limits.
    }
}

void frmSendSettings::buildControls()
{
    TransferDialog::buildControls(TransferPictures::banner(true), 32, 400);
    // Entry 0 is a filler in both tables, so that the index equals the grid row.
    static const char* names[] = {"", "Identify KIV", "Write Setup", "Hardware Configuration", "Write kFactors",
                                  "Write Programs", "Write Waveforms"};
    // Identify and Setup get image 4, which gridClicked does not toggle, so they cannot be
    // unticked. Hardware Configuration and kFactors start at 1, skipped, until the user confirms a
    // warning. Programs and Waveforms start at 2, chosen.
    static const int images[] = {0, 4, 4, 1, 1, 2, 2};
    for (int r = 1; r <= 6; ++r) {
        gridActions->item(r, 0)->setText(mIndent + QString::fromLatin1(names[r]));
        SetActionImage(images[r], r);
    }
    // Image 0 is neither 1 nor 2, so clicks leave the ProgZo row alone until a run finds that both
    // the file and the controller support the step.
    SetActionImage(0, RowProgZo);
    gridActions->setCurrentCell(8, 0);
}

// Gives the window its settings file and must come before a run, since the steps read everything
// from mWriter.mdb.
void frmSendSettings::InitTable(const QString& fileTitle, const QString& fileName)
{
    mFileTitle = fileTitle;
    mFileName = fileName;
    mWriter.mFileTitle = fileTitle;
    setWindowTitle(QStringLiteral("Write settings file \"%1\" to KIV").arg(fileTitle));
    mWriter.mdb.close();
    // The handle is emptied before the new file is opened, so if opening throws, the writer does
    // not keep the previous file.
    mWriter.mdb = Database();
    mWriter.mdb = Database::open(fileName, Database::ReadOnly);
}

void frmSendSettings::setResource(const QString& rsrcName, const QString& description)
{
    mRsrcName = rsrcName;
    lblInterface->setText(description);
}

// GetVISA returns the description and fills in the resource name through its second argument. The
// description goes to the label, and the name is what runSteps later passes to openLink.
void frmSendSettings::refreshInterface()
{
    QString rsrc;
    const QString description = frmConnectSettings::GetVISA(*kivVISA, rsrc);
    setResource(rsrc, description);
}

// The inner block destroys the dialog before the interface is read back. The refresh happens
// however the dialog was closed.
void frmSendSettings::changeInterface()
{
    {
        frmConnectSettings dlg(this);
        ShowModal(dlg);
    }
    refreshInterface();
}

// ---- grid --------------------------------------------------------------------------




void frmSendSettings::setResult(int row, const QString& text)
{
    gridActions->item(row, 1)->setText(text);
}

// Builds the warning text shown before the hardware step is ticked. It reads the Setup table, and
// a KivError raised on the way is handled by gridClicked, which then refuses the tick.
QString frmSendSettings::hardwareQuestion()
{
    Recordset rs = mWriter.mdb.openTable(QStringLiteral("Setup"));
    const QString xfmr = rs.text(QStringLiteral("Xfmr Ratio"));
    const QString avr = rs.text(QStringLiteral("Amps Volts Ratio"));
    const QString ct = rs.text(QStringLiteral("CT Location"));
    const QString amps = rs.text(QStringLiteral("Amplifiers"));
    QString text = QStringLiteral("Your power source will be configured with the following values:") + kCRLF + kCRLF;
    // Values the file's reader could not ask its controller for are not
    // written (the writer skips them): the question names them apart.
    int queryFlags = 0;
    if (mWriter.mdb.tableExists(QStringLiteral("Info"))) {
        Recordset info = mWriter.mdb.openTable(QStringLiteral("Info"));
        if (!info.eof() && info.hasField(QStringLiteral("Query Flags"))) {
            const double f = KivText::leadingNumber(info.textOr(QStringLiteral("Query Flags")));
            // The range is tested before the cast, because converting a NaN or an oversized number
            // to int is undefined. A value outside 0 to 32767 counts as no flags, so each ratio
            // and location is then listed as a value to be written.
            queryFlags = std::isfinite(f) && f >= 0 && f <= 32767 ? int(f) : 0;
        }
    }
    QStringList skipped;
    auto line = [&](int flag, const QString& caption, const QString& value) {
        if (queryFlags & flag) {
            skipped << caption;
            return QString();
        }
        return caption + QStringLiteral(": ") + value + kCRLF;
    };
    text += QStringLiteral("Transformer Ratio: ") + ratioText(xfmr);
    // The transformer ratio has no query flag and is always listed. A stored "0" gives
    // "Transformer Ratio: 0.00 (None)".
    if (KivText::leadingNumber(xfmr) == 0)
        text += QStringLiteral(" (None)");
    text += kCRLF + line(QueryFlag::AmpsVoltsRatio, QStringLiteral("Amps Volts Ratio"), ratioText(avr));
    // Zero stands for Secondary; any other number is shown as Primary.
    text += line(QueryFlag::CtLocation, QStringLiteral("CT Location"),
                 KivText::leadingNumber(ct) == 0 ? QStringLiteral("Secondary") : QStringLiteral("Primary"));
    text += line(QueryFlag::Amplifiers, QStringLiteral("Amplifiers"), amps) + kCRLF;
    if (!skipped.isEmpty())
        text += QStringLiteral("Not written, as the settings file holds no value read from its controller: ") +
                skipped.join(QStringLiteral(", ")) + QStringLiteral(".") + kCRLF + kCRLF;
    text += QStringLiteral("Incorrect values may damage your load or power source. Check your power") + kCRLF;
    text += QStringLiteral("source documentation and hardware. Are these values correct?");
    return text;
}

// Toggles a step between skipped (1) and chosen (2). Turning a step on may need the user's
// consent; turning it off does not. Rows with any other image ignore the click.
void frmSendSettings::gridClicked(int row, int column)
{
    if (row == 8)
        return;
    if (column == 0 && row >= 1 && row <= 7) {
        if (mActionImage[row] == 1) {
            // The tick is shown while the question is open and taken back below unless the answer
            // is Yes.
            SetActionImage(2, row);
            // Steps without a question keep this Yes and stay ticked.
            int answer = vbYes;
            if (row == RowKFactors) {
                answer = MsgBox(QStringLiteral("You have chosen to write kFactors. If kFactors are wrong, you must "
                                               "recalibrate the system.") +
                                    kCRLF + QStringLiteral("Are you sure you want to write kFactors?"),
                                vbYesNo | vbExclamation, QStringLiteral("Calibration Warning"));
            } else if (row == RowHardware) {
                // Stays empty when the file's values cannot be read. The second question is then
                // left out, and the No set in the handler unticks the row.
                QString text;
                try {
                    text = hardwareQuestion();
                } catch (const KivError& e) {
                    MsgBox(QStringLiteral("The settings file holds no hardware configuration.") + kCRLF +
                               e.description(),
                           vbOKOnly | vbExclamation, QStringLiteral("Hardware Configuration"));
                    answer = vbNo;
                }
                if (!text.isEmpty())
                    answer = MsgBox(text, vbYesNo | vbExclamation,
                                    QStringLiteral("Proceed with Caution: Hardware Configuration"));
            }
            if (answer != vbYes)
                SetActionImage(1, row);
        } else if (mActionImage[row] == 2) {
            SetActionImage(1, row);
        }
    }
    gridActions->setCurrentCell(8, 0);
}

// ---- the run ---------------------------------------------------------------------------

void frmSendSettings::requestCancel()
{
    // Only raises a flag. runSteps looks at it between steps and before each program, and
    // writeWaveforms before each waveform.
    mCancel = true;
}

// Runs the whole transfer: check the file, open the link, do the steps, then bring the lender or
// the controller to its final state.
void frmSendSettings::runSteps()
{
    long errorNumber = 0;
    bool connected = false;
    SettingsWriter& w = mWriter;
    // The notes are added to the success message, so those of an earlier run must not remain.
    w.mNotes.clear();

    // Nothing goes to the controller from a file that would put anything but
    // numbers, known words and controller keys into its commands.
    QStringList problems;
    try {
        problems = SettingsWriter::CheckSettingsFile(w.mdb);
    } catch (const KivError& e) {
        // A file that cannot even be checked counts as a problem, so it is refused like one with
        // bad values.
        problems << e.description();
    }
    if (!problems.isEmpty()) {
        // Keeps the message box to a usable height. With 15 problems, 12 are listed, followed by
        // "... and 3 more."
        QStringList shown = problems.mid(0, 12);
        if (problems.size() > shown.size())
            shown << QStringLiteral("... and %1 more.").arg(problems.size() - shown.size());
        MsgBox(QStringLiteral("The settings file \"%1\" cannot be written to a KIV: it holds values that are not "
                              "settings.").arg(mFileTitle) +
                   kCRLF + shown.join(kCRLF),
               vbOKOnly | vbCritical, QStringLiteral("Error"));
        // Nothing was sent, so a pending cancel is cleared; otherwise unload would report an
        // aborted write.
        mCancel = false;
        mWriter.mdb.close();
        return;
    }

    // The window shows the waits of its exchanges, and its Cancel key ends
    // them, on its own link or a borrowed one.
    std::optional<ExchangeWait::Lease> waits;
    // The callback runs with the lender when a connection is borrowed, and moves the window and
    // the writer to the lender's session before the first command. The lease is declared at
    // function level so that it also covers the closing commands after the steps.
    connected = openLink(mRsrcName, mKiv, mWait, waits, [this, &w](SettingsLender* lender) {
        mFrmKiv = lender;
        mLenderObject = lender->lenderObject();
        setKiv(lender->lenderKiv());
        w.setLender(lender);
    });

    bool programsWritten = false;
    if (connected) {
        try {
            // The steps sit in a lambda called on the spot, so a return on cancel leaves only the
            // steps. The closing work after the try block still runs, and a KivError from any step
            // reaches the single handler below.
            [&] {
                // 1. Identify.
                SetActionState(RowIdentify, 2);
                // Must come first: the later steps choose what to send from w.target, the
                // controller, and w.file, the settings file.
                w.GetKivInfo();
                SetActionState(RowIdentify, 3);
                w.ShowStatus(RowIdentify, w.target.IDN);
                const bool progZo = w.target.SupportsProgZo && w.file.SupportsProgZo;
                if (progZo) {
                    gridActions->item(RowProgZo, 0)->setText(mIndent + QStringLiteral("Write ProgZo Cal"));
                    // The ProgZo row takes over the kFactors choice: with kFactors at 1 it is
                    // skipped too, and with 2 it is written. The image is copied now, before the
                    // kFactors step changes its own.
                    SetActionImage(mActionImage[RowKFactors], RowProgZo);
                }
                if (mCancel)
                    return;
                // 2. Setup.
                SetActionState(RowSetup, 2);
                w.SendSetup();
                SetActionState(RowSetup, 3);
                w.ShowStatus(RowSetup, QStringLiteral("Done"));
                if (mCancel)
                    return;
                // 3. Hardware configuration.
                QString result = QStringLiteral("Skipped");
                if (mActionImage[RowHardware] != 1) {
                    SetActionState(RowHardware, 2);
                    result = w.SendHardwareConfig() ? QStringLiteral("Done") : QStringLiteral("Not Supported");
                }
                SetActionState(RowHardware, 3);
                w.ShowStatus(RowHardware, result);
                if (mCancel)
                    return;
                // 4. kFactors.
                auto outcomeText = [](WriteOutcome o) {
                    switch (o) {
                    case WriteOutcome::Done: return QStringLiteral("Done");
                    case WriteOutcome::NotInFile: return QStringLiteral("Skipped - Not in File");
                    case WriteOutcome::NothingToWrite: return QStringLiteral("Skipped - No Measured Values");
                    }
                    return QString();
                };
                result = QStringLiteral("Skipped");
                if (mActionImage[RowKFactors] != 1) {
                    SetActionState(RowKFactors, 2);
                    // kFactors are sent only when file and controller belong to the same family,
                    // each family having its own routine. A small-family file with a large-family
                    // controller ends as "Skipped - Different Model".
                    if (w.target.caps().smallFamily && w.file.caps().smallFamily)
                        result = outcomeText(w.SendKFactorsKIV7());
                    else if (w.target.caps().largeFamily && w.file.caps().largeFamily)
                        result = outcomeText(w.SendKFactorsKIV74());
                    else
                        result = QStringLiteral("Skipped - Different Model");
                }
                SetActionState(RowKFactors, 3);
                w.ShowStatus(RowKFactors, result);
                // 5. Programs.
                SetActionState(RowPrograms, 2);
                w.prgStatus.set(1, 1, 100);
                // The range grows by one for each row of the Segment table, so a file with 250
                // segments adds 250 to Max.
                if (w.mdb.tableExists(QStringLiteral("Segment")))
                    w.prgStatus.Max += w.mdb.countRows(Query(QStringLiteral("Segment")));
                w.UpdateProgress();
                w.ReadTargetCatalog();
                result = QStringLiteral("Done");
                // A file without a program table says nothing about programs:
                // it must not empty the controller's program memory.
                const bool programTable = w.mdb.tableExists(QStringLiteral("Program"));
                // Program 0 is left out here and handled in step 8. The row's image is tested on
                // each pass, so a change to 1 during the loop stops it before the next program.
                for (int n = 1; n <= 99; ++n) {
                    if (mActionImage[RowPrograms] == 1) {
                        result = QStringLiteral("Skipped");
                        break;
                    }
                    if (!programTable) {
                        result = QStringLiteral("Skipped - Not in File");
                        w.mNotes << QStringLiteral("The settings file holds no programs: the controller's programs "
                                                   "were left as they were.");
                        break;
                    }
                    if (mCancel)
                        return;
                    w.SendProgram(n, false);
                }
                SetActionState(RowPrograms, 3);
                w.ShowStatus(RowPrograms, result);
                // Must be read after the row's state is set to 3, since the test relies on the
                // image the row has then. Step 8 runs only if this holds, so a skipped program
                // step neither starts a program nor sends program 0.
                programsWritten = mActionImage[RowPrograms] == 4 && programTable;
                // 6. Waveforms.
                writeWaveforms();
                if (mCancel)
                    return;
                // 7. ProgZo calibration.
                if (progZo) {
                    result = QStringLiteral("Skipped");
                    if (mActionImage[RowProgZo] != 1) {
                        SetActionState(RowProgZo, 2);
                        // The two flags need only be equal: both small family, or both not.
                        if (w.target.caps().smallFamily == w.file.caps().smallFamily)
                            result = outcomeText(w.SendProgZoCal());
                        else
                            result = QStringLiteral("Skipped - Different Model");
                    }
                    w.ShowStatus(RowProgZo, result);
                    SetActionState(RowProgZo, 3);
                }
                // 8. The program the file's controller was running.
                if (programsWritten) {
                    if (mCancel)
                        return;
                    // This comes last, so the program starts only after waveforms and calibration
                    // have been dealt with. For 12 the command is ":PROG:NAME 12;:PROG:EXEC", sent
                    // only if program 12 was written in this run. Zero or less means that no
                    // numbered program was running, and program 0 is sent instead.
                    const int p = w.file.ExecutingProgram;
                    if (p > 0) {
                        // The upper limit is tested before the number is used as an index into
                        // mProgramWritten.
                        if (p <= 100 && w.mProgramWritten[p])
                            mKiv->Wr(QStringLiteral(":PROG:NAME %1;:PROG:EXEC").arg(p));
                    } else {
                        w.prgStatus.Value = w.prgStatus.Max - 1;
                        w.SendProgram(0, false);
                        w.ShowStatus(RowPrograms, QStringLiteral("Done"));
                    }
                }
                // 9. Success.
                QString text = QStringLiteral("KIV Settings successfully sent.");
                if (!w.mNotes.isEmpty())
                    text += kCRLF + kCRLF + w.mNotes.join(kCRLF);
                MsgBox(text, vbOKOnly | vbInformation, QStringLiteral("Results"));
            }();
        } catch (const KivError& e) {
            // An error without a number is stored as -1, because the closing work takes 0 to mean
            // that no error was raised.
            errorNumber = e.number() ? e.number() : -1;
            MsgBox(errorText(e), vbOKOnly | vbCritical, QStringLiteral("Error"));
        }
    }

    // Finish.
    cmdStart->setEnabled(true);
    // The file is closed after success, cancel and error alike.
    mWriter.mdb.close();
    if (mFrmKiv && mLenderObject) {
        try {
            // DeleteSelectedProgram works on the selection, so the P0 node has to be clicked
            // first. After an error the lender's program 0 is left alone.
            if (!w.mProgramWritten[0] && errorNumber == 0) {
                mFrmKiv->ClickProgramNode(QStringLiteral("P0"));
                mFrmKiv->DeleteSelectedProgram(true);
            }
            // Done after an error too, because part of the settings may already have been sent.
            mFrmKiv->LoadDatabase(false);
            if (errorNumber == 0) {
                if (w.target.caps().transientReset)
                    mKiv->Wr(QStringLiteral(":PROG:NAME 0;:PROG:EXEC:TRANS:RESET"));
                mFrmKiv->UpdateStatus();
            }
        } catch (const KivError&) {
        }
    } else if (connected && errorNumber == 0) {
        // There is no lender to update on the window's own link, so *GTL is the last command. If
        // it fails, the error is ignored, as the steps have already finished.
        try {
            mKiv->Wr(QStringLiteral("*GTL"));
        } catch (const KivError&) {
        }
    }
}

// Step 6 of runSteps. Goes through the controller's banks one by one, selecting a bank before its
// waveforms are sent, and writes its own result into the grid.
void frmSendSettings::writeWaveforms()
{
    SettingsWriter& w = mWriter;
    SetActionState(RowWaveforms, 2);
    const int perBank = w.target.caps().waveformsPerBank;
    QString result = QStringLiteral("Done");
    // A file without any waveform table for the target's banks writes
    // nothing: the step then says so instead of "Done".
    bool anyTable = false;
    // Both loops stop at the first table found. The banks and the count per bank come from the
    // controller, so tables in the file beyond its limits do not count.
    for (int b = 1; b <= w.target.MaxBanks && !anyTable; ++b)
        for (int n = 1; n <= perBank && !anyTable; ++n)
            anyTable = w.mdb.tableExists(ProgramTables::waveformTableName(n, b));
    for (int b = 1; b <= w.target.MaxBanks; ++b) {
        if (mActionImage[RowWaveforms] == 1) {
            result = QStringLiteral("Skipped");
            break;
        }
        if (w.target.MaxBanks > 1) {
            bool any = false;
            // Bank 1 tables carry no bank suffix: waveform 3 is "Waveform3" in bank 1 and
            // "Waveform3Bank2" in bank 2. A bank without a table in the file is not switched to.
            for (int n = 1; n <= perBank && !any; ++n)
                any = w.mdb.tableExists(b >= 2 ? QStringLiteral("Waveform%1Bank%2").arg(n).arg(b)
                                                : QStringLiteral("Waveform%1").arg(n));
            if (any) {
                w.ShowStatus(RowWaveforms, QStringLiteral("Switching to Bank %1...").arg(b));
                mKiv->Wr(QStringLiteral(":PROG:WFBANK %1").arg(b));
            }
        }
        for (int n = 1; n <= perBank; ++n) {
            if (mActionImage[RowWaveforms] == 1) {
                result = QStringLiteral("Skipped");
                break;
            }
            if (mCancel)
                return;
            w.SendWaveform(n, b);
        }
        // The break above leaves only the inner loop; this one ends the loop over the banks.
        if (result == QLatin1String("Skipped"))
            break;
    }
    if (mActionImage[RowWaveforms] != 1 && w.target.MaxBanks > 1) {
        w.ShowStatus(RowWaveforms, QStringLiteral("Restoring Bank %1...").arg(w.file.WaveformBank));
        // The bank selected at the end is the one recorded in the settings file, not the one the
        // controller had before the run.
        mKiv->Wr(QStringLiteral(":PROG:WFBANK %1").arg(w.file.WaveformBank));
    }
    // Replaces only "Done", so a step the user skipped still reads "Skipped".
    if (result == QLatin1String("Done") && !anyTable)
        result = QStringLiteral("Skipped - Not in File");
    SetActionState(RowWaveforms, 3);
    w.ShowStatus(RowWaveforms, result);
}

void frmSendSettings::unload()
{
    if (mUnloaded)
        return;
    // Set before the message box below, so a second call made while the box is open returns at
    // once. The destructor tests the same flag.
    mUnloaded = true;
    mWriter.mdb.close();
    kivVISA->Close();
    if (SimulatorLink* sim = mOwnKiv->simulator())
        sim->close();
    // The flag is cleared here, so the abort is reported once, after the file and the window's own
    // links are closed.
    if (mCancel) {
        mCancel = false;
        cmdStart->setEnabled(true);
        MsgBox(QStringLiteral("Writing KIV Settings aborted by user."), vbOKOnly | vbInformation,
               QStringLiteral("Results"));
    }
    // The window and its writer go back to the window's own session, so neither keeps a pointer
    // into the lender after closing.
    setKiv(mOwnKiv.get());
    mWriter.setLender(nullptr);
    mFrmKiv = nullptr;
}
