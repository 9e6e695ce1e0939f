/*
 * Reads a controller's settings step by step into a database file. Start in the base class calls
 * runSteps(), which gets a link, lets the SettingsReader fetch and store each part, and shows the
 * progress in the grid. InitTable() or InitCacheTable() must have set the database before that:
 * the first stages a new file that is put in place only after a complete run, the second writes
 * straight into a cache. The window's controller pointer, the reader's pointer and the relayed
 * signals must always name the same link, its own or a lent one. unload() gives up whatever is
 * still held.
 */
#include "frmReceiveSettings.h"

#include "StepGrid.h"
#include "TransferPictures.h"

#include "DialogService.h"
#include "ExchangeWait.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "ReplyParsing.h"
#include "SettingsLender.h"
#include "frmConnectSettings.h"
#include "VisaSession.h"
#include "clsKiv.h"

#include <QApplication>
#include <optional>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

QString errorText(const KivError& e)
{
    // Bad data carries a description that stands on its own; other errors get a lead-in saying
    // what was being done.
    if (e.number() == KivErr::BadData)
        return e.description();
    return QStringLiteral("Error reading KIV Settings. ") + e.description();
}

} // namespace

bool frmReceiveSettings::confirmByMessageBox(const QString& text, const QString& title)
{
    // Only OK counts as a yes; closing the box or Cancel is a refusal.
    return MsgBox(text, vbOKCancel | vbQuestion, title) == vbOK;
}

std::function<void(const QString&, const QString&)>& frmReceiveSettings::openFileHook()
{
    // One hook serves all windows. It is handed out by reference so that it can be assigned, and
    // it is empty until then, which is why callers test it before use.
    static std::function<void(const QString&, const QString&)> hook;
    return hook;
}


frmReceiveSettings::frmReceiveSettings(QWidget* parent) : TransferDialog(parent)
{
    setObjectName(QStringLiteral("frmReceiveSettings"));
    setWindowTitle(QStringLiteral("Read KIV settings"));
    // The current cell rests one row below the last step, so that it marks none of them.
    mRestRow = RowProgZo + 1;

    // 1. The controller session on the window's own VISA control.
    mWait = new ExchangeWait(this);
    kivVISA = std::make_unique<VisaSession>();
    mOwnKiv = std::make_unique<clsKiv>();
    mOwnKiv->Init(kivVISA.get());
    mKiv = mOwnKiv.get();
    // The reader keeps its own pointer to the controller, so every later change of mKiv has to be
    // repeated there.
    mReader.mKiv = mKiv;
    mReader.confirm = confirmByMessageBox;
    relayEvents(mKiv, true);
    // 2. No cancel request.
    mReader.mCancelRequest = false;
    // 3. The grid.
    buildControls();
    InitControls();
    // 4. The interface in use.
    refreshInterface();

    connect(&mReader, &SettingsReader::StatusRow, this, &frmReceiveSettings::showStatusRow);
    connect(&mReader, &SettingsReader::StatusMessage, this, &frmReceiveSettings::StatusMessage);
    // The bar takes its range and value from the reader's prgStatus; the percentage is only passed
    // on to listeners.
    connect(&mReader, &SettingsReader::Progress, this, [this](int percent) {
        showProgress(mReader.prgStatus.Min, mReader.prgStatus.Max, mReader.prgStatus.Value);
        emit Progress(percent);
    });
}

frmReceiveSettings::~frmReceiveSettings()
{
    if (!mUnloaded) {
        // Destroyed without a close: release what the window holds, quietly.
        mReader.mdb.close();
        mStaged.discard();
        closeOwnSession();
    }
}

void frmReceiveSettings::buildControls()
{
    TransferDialog::buildControls(TransferPictures::banner(false), 24, 380);
}

void frmReceiveSettings::relayEvents(clsKiv* kiv, bool connectIt)
{
    if (!kiv)
        return;
    if (!connectIt) {
        // Drops every connection from this controller to the window at once. Without it a
        // controller connected a second time would deliver each signal twice.
        disconnect(kiv, nullptr, this, nullptr);
        return;
    }
    // Each signal is joined to the window's signal of the same name, so listeners need not know
    // whether the link is borrowed.
    connect(kiv, &clsKiv::ShutDown, this, &frmReceiveSettings::ShutDown);
    connect(kiv, &clsKiv::UserRequest, this, &frmReceiveSettings::UserRequest);
    connect(kiv, &clsKiv::PowerOn, this, &frmReceiveSettings::PowerOn);
    connect(kiv, &clsKiv::OperationComplete, this, &frmReceiveSettings::OperationComplete);
    connect(kiv, &clsKiv::CurrentProtect, this, &frmReceiveSettings::CurrentProtect);
    connect(kiv, &clsKiv::VoltageProtect, this, &frmReceiveSettings::VoltageProtect);
    connect(kiv, &clsKiv::OutputEnabled, this, &frmReceiveSettings::OutputEnabled);
    connect(kiv, &clsKiv::ProgramRunning, this, &frmReceiveSettings::ProgramRunning);
    connect(kiv, &clsKiv::SentString, this, &frmReceiveSettings::SentString);
    connect(kiv, &clsKiv::ReceivedString, this, &frmReceiveSettings::ReceivedString);
    connect(kiv, &clsKiv::VisaActive, this, &frmReceiveSettings::VisaActive);
    connect(kiv, &clsKiv::RemoteStaus, this, &frmReceiveSettings::RemoteStaus);
    connect(kiv, &clsKiv::CalcProgZoLimits, this, &frmReceiveSettings::CalcProgZoLimits);
}

// ---- file ----------------------------------------------------------------------

void frmReceiveSettings::InitTable(const QString& fileTitle, const QString& fileName)
{
    mFileTitle = fileTitle;
    mFileName = fileName;
    setWindowTitle(QStringLiteral("Read KIV settings to file \"%1\"").arg(fileTitle));
    // The reader lets go of its previous database before a new one is staged.
    mReader.mdb.close();
    mReader.mdb = Database();
    mStaged.create(fileTitle, fileName);
    mStagedMode = true;
    // The reader now writes to the staged database. The file under the chosen name stays as it is
    // until runSteps() commits.
    mReader.mdb = mStaged.db();
}

void frmReceiveSettings::InitCacheTable(const QString& fileTitle, const QString& fileName)
{
    mFileTitle = fileTitle;
    mFileName = fileName;
    setWindowTitle(QStringLiteral("Read KIV settings to file \"%1\"").arg(fileTitle));
    // Any staged file is dropped and the mode switched off, so the end of the run neither commits
    // nor discards: what was read is in the cache file already.
    mStaged.discard();
    mStagedMode = false;
    mReader.mdb.close();
    mReader.mdb = Database();
    mReader.mdb = SettingsDb::CreateInPlace(fileTitle, fileName);
    // The cache is rebuilt from the controller at every connect, and a range
    // walk stores program after program into it: its commits need not wait
    // for the disk one by one (see Database::useWriteAheadLog).
    mReader.mdb.useWriteAheadLog();
}

// ---- interface ------------------------------------------------------------------

void frmReceiveSettings::setResource(const QString& rsrcName, const QString& description)
{
    // Takes effect at the next Start, when runSteps() opens or borrows a link under this name.
    mRsrcName = rsrcName;
    lblInterface->setText(description);
}

void frmReceiveSettings::refreshInterface()
{
    // The stored interface choice; it also sets up the VISA session.
    QString rsrc;
    const QString description = frmConnectSettings::GetVISA(*kivVISA, rsrc);
    setResource(rsrc, description);
}

void frmReceiveSettings::changeInterface()
{
    {
        // The inner block destroys the dialog before the choice is read back. It is read back
        // whichever way the dialog was closed.
        frmConnectSettings dlg(this);
        ShowModal(dlg);
    }
    refreshInterface();
}

// ---- grid ------------------------------------------------------------------------

void frmReceiveSettings::InitControls()
{
    static const char* names[] = {"", "Identify KIV", "Read Setup", "Read kFactors", "Read Programs",
                                  "Read Waveforms"};
    // Identify and Setup start as 4, ticked and grey, which a click cannot change, so they belong
    // to every run. The other three start as 2 and can be unticked.
    static const int images[] = {0, 4, 4, 2, 2, 2};
    for (int r = 1; r <= 5; ++r) {
        gridActions->item(r, 0)->setText(mIndent + QString::fromLatin1(names[r]));
        SetActionImage(images[r], r);
        SetActionState(r, 1);
    }
    // The ProgZo row stays blank and without a picture until the identification shows that the
    // controller has this calibration.
    gridActions->item(RowProgZo, 0)->setText(QString());
    SetActionImage(0, RowProgZo);
    SetActionState(RowProgZo, 1);
    for (int r = 1; r <= 8; ++r)
        gridActions->item(r, 1)->setText(QString());
    gridActions->setCurrentCell(7, 0);
    cmdStart->setEnabled(true);
    cmdCancel->setEnabled(true);
}

void frmReceiveSettings::gridClicked(int row, int column)
{
    // Only 1 and 2 change places. Rows without a picture and greyed rows ignore the click, so a
    // finished or fixed step keeps its tick. A click during a run counts as well, because the
    // steps read the picture when they need it.
    if (column == 0 && row >= 1 && row <= 6) {
        if (mActionImage[row] == 1)
            SetActionImage(2, row);
        else if (mActionImage[row] == 2)
            SetActionImage(1, row);
    }
    gridActions->setCurrentCell(7, 0);
}

bool frmReceiveSettings::stepTicked(int row) const
{
    // Grey does not matter here: a fixed or finished step that is ticked counts too.
    return mActionImage[row] == 2 || mActionImage[row] == 4;
}

void frmReceiveSettings::setResult(int row, const QString& text)
{
    gridActions->item(row, 1)->setText(text);
}

void frmReceiveSettings::showStatusRow(int row, const QString& text)
{
    // Row 0 holds the headings and the grid ends at row 8, so text for any other row is dropped.
    if (row >= 1 && row <= 8)
        setResult(row, text);
}

// ---- the run -----------------------------------------------------------------------

void frmReceiveSettings::requestCancel()
{
    // This only sets a flag. runSteps() looks at it between steps and before each program,
    // readWaveforms() before each waveform, and unload() uses it to tell the user about the abort.
    mReader.mCancelRequest = true;
}

void frmReceiveSettings::runSteps()
{
    // The flags decide the ending: `finished` allows the commit, `failed` holds back the closing
    // commands to the controller, and `connected` says that there was a link at all. A cancelled
    // run is neither finished nor failed.
    bool failed = false;      // the run went through the error handling
    bool connected = false;
    bool finished = false;

    // 2. Connection: a connected session window on the same resource lends
    // its link; otherwise the window opens its own.
    // The window shows the waits of its exchanges, and its Cancel key ends
    // them, on its own link or a borrowed one.
    std::optional<ExchangeWait::Lease> waits;
    // On a borrowed link the callback moves everything over together: the window's pointer, the
    // relayed signals and the reader. The own controller is disconnected first, so signals come
    // from one link only.
    connected = openLink(mRsrcName, mKiv, mWait, waits, [this](SettingsLender* lender) {
        mFrmKiv = lender;
        mLenderObject = lender->lenderObject();
        mKiv = lender->lenderKiv();
        relayEvents(mOwnKiv.get(), false);
        relayEvents(mKiv, true);
        mReader.mKiv = mKiv;
        mReader.setLender(lender);
    });

    if (connected) {
        try {
            mKiv->SetInBufferSize();
            auto cancelled = [this] { return mReader.mCancelRequest; };

            // 3. Identify.
            SetActionState(RowIdentify, 2);
            // Identification has to come first, since the name shown and the question whether
            // there is a ProgZo step are both answered by what it stores in the reader.
            mReader.SaveInfo();
            SetActionState(RowIdentify, 3);
            setResult(RowIdentify, mReader.mIdn);
            emit InfoUpdated();
            if (mReader.mHasProgZo) {
                gridActions->item(RowProgZo, 0)->setText(mIndent + QStringLiteral("Read ProgZo Cal"));
                // The ProgZo step starts with the kFactors tick: unticked kFactors (1) gives an
                // unticked ProgZo row. It is copied before the kFactors row is greyed, so the new
                // row can still be clicked.
                SetActionImage(mActionImage[RowKFactors], RowProgZo);
            }
            if (!cancelled()) {
                // 4. Read Setup.
                SetActionState(RowSetup, 2);
                mReader.SaveSetup();
                emit SetupUpdated();
                SetActionState(RowSetup, 3);
                setResult(RowSetup, QStringLiteral("Done"));
            }
            if (!cancelled()) {
                // 5. Read kFactors, then the catalog whatever is ticked.
                QString result = QStringLiteral("Skipped");
                if (mActionImage[RowKFactors] != 1) {
                    SetActionState(RowKFactors, 2);
                    mReader.SaveKFactors();
                    result = QStringLiteral("Done");
                }
                SetActionState(RowKFactors, 3);
                setResult(RowKFactors, result);
                emit KFactorsUpdated();
                mReader.ReadCatalog();

                // 6. Read Programs.
                SetActionState(RowPrograms, 2);
                mReader.prgStatus.set(1, 1, 99);
                mReader.UpdateProgress();
                result = QStringLiteral("Done");
                for (int n = 1; n <= 99; ++n) {
                    // The tick is read again before each program, so the user can end this step
                    // alone. Unticked after program 40, the loop stops before 41, the row says
                    // "Skipped", and programs 1 to 40 stay stored while the run goes on.
                    if (mActionImage[RowPrograms] == 1 || mActionImage[RowPrograms] == 3) {
                        result = QStringLiteral("Skipped");
                        break;
                    }
                    if (cancelled())
                        break;
                    mReader.SaveProgram(n, true);
                    mReader.prgStatus.Value = n;
                    mReader.UpdateProgress();
                    emit ProgramUpdated(n);
                }
                // After a cancel the row keeps its running colour and gets no result.
                if (!cancelled()) {
                    SetActionState(RowPrograms, 3);
                    setResult(RowPrograms, result);
                }
            }
            if (!cancelled()) {
                // 7. Read Waveforms.
                readWaveforms();
            }
            if (!cancelled() && mReader.mHasProgZo) {
                // 8. Read ProgZo Cal.
                QString result = QStringLiteral("Skipped");
                if (mActionImage[RowProgZo] != 1) {
                    result = QStringLiteral("Done");
                    SetActionState(RowProgZo, 2);
                    mReader.SaveProgZoCal();
                    emit ProgZoCalUpdated();
                }
                SetActionState(RowProgZo, 3);
                setResult(RowProgZo, result);
            }
            // A cancel during the last step still counts, so the file is not committed.
            finished = !cancelled();
        } catch (const KivError& e) {
            // An error leaves `finished` false, so the staged file is discarded below however many
            // steps succeeded.
            failed = true;
            MsgBox(errorText(e), vbOKOnly | vbCritical, QStringLiteral("Error"));
        }
    }

    // Finish or clean-up.
    QPointer<frmReceiveSettings> self(this);
    cmdStart->setEnabled(true);
    // The reader's database is closed before the staged file is committed or discarded.
    mReader.mdb.close();
    if (finished) {
        bool saved = true;
        if (mStagedMode) {
            try {
                mStaged.commit();
            } catch (const KivError& e) {
                saved = false;
                // A failed commit counts as a failed run, although all steps were read.
                failed = true;
                MsgBox(e.description(), vbOKOnly | vbCritical, QStringLiteral("Error"));
            }
        }
        if (saved) {
            // Only a run on the window's own link offers to open the file. With a lender, its
            // window is brought up to date further down instead.
            if (!mFrmKiv) {
                const int answer = MsgBox(QStringLiteral("KIV Settings successfully saved to \"%1\".").arg(mFileTitle) +
                                              kCRLF + QStringLiteral("Do you want to view this file now?"),
                                          vbYesNo | vbQuestion, QStringLiteral("Results"));
                // The window may have been destroyed while the question was open. The local
                // `answer` alone is not enough to go on, as the file names are members.
                if (!self)
                    return;
                // The window is only hidden here; Start() closes it after this method returns.
                hide();
                if (answer == vbYes && openFileHook()) {
                    QApplication::setOverrideCursor(Qt::WaitCursor);
                    openFileHook()(mFileTitle, mFileName);
                    QApplication::restoreOverrideCursor();
                }
            } else {
                MsgBox(QStringLiteral("KIV Settings successfully received."), vbOKOnly | vbInformation,
                       QStringLiteral("Results"));
            }
        }
    } else if (mStagedMode) {
        // A run that was cancelled, failed or never connected leaves no new file behind.
        mStaged.discard();
    }
    if (!self)
        return;

    // The end.
    if (mFrmKiv && mLenderObject) {
        // The lender's window reloads its identity and its database even after a failure, since
        // the run may have changed both. Its program selection and status are renewed only after a
        // run without errors. An error in here ends just this refresh; the outcome has already
        // been reported.
        try {
            mFrmKiv->ReloadWriterIdentity();
            if (!failed) {
                mFrmKiv->ClickProgramNode(QStringLiteral("P0"));
                mFrmKiv->DeleteSelectedProgram(true);
            }
            mFrmKiv->LoadDatabase(false);
            if (!failed)
                mFrmKiv->UpdateStatus();
        } catch (const KivError&) {
        }
    } else if (connected && !failed) {
        try {
            // Sent on the window's own link only, because a lender goes on using its link. It goes
            // out after a cancelled run too, but not after a failed one, and an error here changes
            // nothing.
            mKiv->Wr(QStringLiteral("*GTL"));
        } catch (const KivError&) {
        }
    }
}

void frmReceiveSettings::readWaveforms()
{
    SetActionState(RowWaveforms, 2);
    const int perBank = mReader.caps().waveformsPerBank;
    QString result = QStringLiteral("Done");
    // True for an unticked step, greyed or not. It is asked again before each bank and each
    // waveform, so unticking the row ends the step midway and keeps what was read.
    auto unticked = [this] {
        return mActionImage[RowWaveforms] == 1 || mActionImage[RowWaveforms] == 3;
    };
    for (int bank = 1; bank <= mReader.mMaxBanks; ++bank) {
        if (unticked()) {
            result = QStringLiteral("Skipped");
            break;
        }
        // A controller with one bank is never sent the bank commands.
        if (mReader.mMaxBanks > 1) {
            mKiv->Wr(QStringLiteral(":PROG:WFBANK?"));
            const QString reply = mKiv->Rd();
            // The bank is switched only if it differs: with bank 1 selected, the first pass sends
            // no switch and the second sends ":PROG:WFBANK 2".
            if (KivText::leadingNumber(reply) != bank) {
                mReader.ShowStatus(RowWaveforms, QStringLiteral("Switching to Bank %1...").arg(bank));
                mKiv->Wr(QStringLiteral(":PROG:WFBANK %1").arg(bank));
            }
        }
        for (int w = 1; w <= perBank; ++w) {
            if (unticked()) {
                result = QStringLiteral("Skipped");
                break;
            }
            // The row is left in its running state; runSteps() sees the same flag and ends the run
            // without a commit.
            if (mReader.mCancelRequest)
                return;
            mReader.SaveWaveform(bank, w);
            // Only the number within the bank is passed on, so with several banks listeners get 1
            // to perBank once for each bank.
            emit WaveformUpdated(w);
        }
        // The break above leaves only the inner loop, so the result text carries the stop to the
        // bank loop.
        if (result == QLatin1String("Skipped"))
            break;
    }
    // Reading all banks leaves the last one selected, so the bank held in mWaveformBank is
    // selected afterwards. With a single bank there is nothing to switch.
    if (mActionImage[RowWaveforms] != 1 && mReader.mMaxBanks >= 2) {
        mReader.ShowStatus(RowWaveforms, QStringLiteral("Switching to Bank %1...").arg(mReader.mWaveformBank));
        mKiv->Wr(QStringLiteral(":PROG:WFBANK %1").arg(mReader.mWaveformBank));
    }
    SetActionState(RowWaveforms, 3);
    setResult(RowWaveforms, result);
}

void frmReceiveSettings::closeOwnSession()
{
    // Ends the window's own VISA session, or lets go of the simulation file.
    if (kivVISA)
        kivVISA->Close();
    // Both parts act on the window's own objects, so a borrowed link stays open for its lender.
    if (mOwnKiv)
        if (SimulatorLink* sim = mOwnKiv->simulator())
            sim->close();
}

void frmReceiveSettings::unload()
{
    if (mUnloaded)
        return;
    // Set before the work, so that neither a second close during the message box nor the
    // destructor releases anything twice.
    mUnloaded = true;
    mReader.mdb.close();
    mStaged.discard();
    closeOwnSession();
    // The flag is still set only if the user cancelled. It is cleared before the message, so a
    // later run does not start out cancelled.
    if (mReader.mCancelRequest) {
        mReader.mCancelRequest = false;
        cmdStart->setEnabled(true);
        // The new file was never put in place: a file that stood there
        // before is kept as it was.
        MsgBox(QStringLiteral("Reading KIV Settings aborted by user. Settings not saved."),
               vbOKOnly | vbInformation, QStringLiteral("Results"));
    }
    // The relay must be cut while mKiv still names the link that was used; afterwards a lender's
    // controller could no longer be reached from here. The window and its reader then go back to
    // the own controller and forget the lender.
    relayEvents(mKiv, false);
    mKiv = mOwnKiv.get();
    mReader.mKiv = mKiv;
    mReader.setLender(nullptr);
    mFrmKiv = nullptr;
}
