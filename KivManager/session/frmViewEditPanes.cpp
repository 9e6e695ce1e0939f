// The session window's pages: the settings database behind them, and what
// the window does when it loads or closes it. The pages themselves belong
// to the settings tables editor and the program views.
#include "frmViewEdit.h"

#include "InfoPage.h"
#include "KFactorsPage.h"
#include "KivError.h"
#include "ProgZoCalPage.h"
#include "ProgramsPage.h"
#include "SetupPage.h"
#include "TextDumpPage.h"
#include "WaveformsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTextEdit>
#include <functional>
#include <cmath>

namespace {
// Family and firmware rules of the controller models.
QString normalizeModel(const QString& model)
{
    if (model.isEmpty() || model.back().isDigit())
        return model;
    QString m = model.left(model.size() - 1);
    if (m.size() < 3)
        return QString();  // too short for a model code: no family
    if (m.size() < 4 || m.at(3) != QLatin1Char('-'))
        m.insert(3, QLatin1Char('-'));
    return m;
}
bool familySmall(const QString& model)
{
    const QString n = normalizeModel(model);
    return n == QLatin1String("KIV-5") || n == QLatin1String("KIV-7");
}
bool familyLarge(const QString& model)
{
    const QString n = normalizeModel(model);
    return n == QLatin1String("KIV-54") || n == QLatin1String("KIV-74");
}
bool feature438(float rev, const QString& model)
{
    if (familySmall(model))
        return rev >= 4.38f;
    if (familyLarge(model))
        return rev >= 2.63f;
    return true;
}
int firmwareLevel(float rev, const QString& model)
{
    if (rev >= 5.2f)
        return 1;
    if ((familySmall(model) && rev >= 4.25f) || (familyLarge(model) && rev >= 2.54f))
        return 2;
    return 3;
}

bool flag(const QString& s)
{
    bool ok = false;
    const double v = s.trimmed().toDouble(&ok);
    return ok ? v != 0 : s.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

float number(const QString& s)
{
    bool ok = false;
    const float v = s.trimmed().toFloat(&ok);
    return ok ? v : 0.0f;
}

// A count from a file, within what the model allows; anything else (no
// number, nan, out of range) is `fallback`, and `warnings` says so.
int countOf(const QString& field, const QString& s, int low, int high, int fallback, QStringList& warnings)
{
    bool ok = false;
    const double v = s.trimmed().toDouble(&ok);
    if (ok && std::isfinite(v) && v >= low && v <= high)
        return int(v);
    if (s.trimmed().isEmpty())
        return fallback;   // not in the file
    warnings << QStringLiteral("%1 \"%2\" is not a number from %3 to %4; %5 is used.")
                    .arg(field, s.left(40)).arg(low).arg(high).arg(fallback);
    return fallback;
}

using PageText::fieldText;
} // namespace

Database& frmViewEdit::mdb() { return mDb; }
void frmViewEdit::setDatabase(const Database& db) { mDb = db; }
Recordset& frmViewEdit::mSetupRS() { return mSetupRSet; }
Recordset& frmViewEdit::mProgRS() { return mProgRSet; }
Recordset& frmViewEdit::mSegRS() { return mSegRSet; }

void frmViewEdit::openDatabase()
{
    try {
        mDb = Database::open(mFileName, editable() ? Database::Exclusive : Database::ReadWrite);
    } catch (const KivError& e) {
        const bool notDb = e.number() == DbErr::NotADatabase || e.number() == DbErr::FileError;
        if (editable()) {
            // A file of another kind keeps the engine's number, so the user
            // is told that it is no settings file.
            if (notDb)
                throw KivError(e.number(), QStringLiteral("LoadDatabase"), e.description());
            throw KivError(KivErr::BadData, QStringLiteral("LoadDatabase"),
                           QStringLiteral("Load Database failed. ") + e.description());
        }
        try {
            mDb = Database::open(mFileName, Database::ReadOnly);
            mReadOnly = true;
        } catch (const KivError& e2) {
            mDb.close();
            throw KivError(e2.number(), QStringLiteral("LoadDatabase"), e2.description());
        }
    }
    if (!mDb.tableExists(QStringLiteral("Info"))) {
        mDb.close();
        throw KivError(DbErr::NotADatabase, QStringLiteral("LoadDatabase"),
                       QStringLiteral("The file holds no table Info."));
    }
}

void frmViewEdit::LoadDatabase(bool openFile)
{
    // 1., 2.
    if (mMode != 2)
        setWindowTitle((editable() ? QStringLiteral("Edit KIV Settings - ") : QStringLiteral("View KIV Settings - ")) +
                       mFileTitle);
    mReadOnly = false;
    // 3.
    if (openFile)
        openDatabase();
    // 4.
    mSetupRSet.close();
    mProgRSet.close();
    mSegRSet.close();
    mProgZoRSet.close();
    mProgSel = -1;
    if (!mDb.isOpen())
        return;
    // Steps 6 on never stop the load.
    auto step = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const KivError&) {
        } catch (const std::exception&) {
        }
    };
    step([this] { ReadInfo(); });
    step([this] {
        if (frmTrans() && frmTrans()->window())
            frmTrans()->window()->hide();
    });
    step([this] { pagePrograms->fillProgramTree(mDb); });
    step([this] {
        for (auto* c : cbo) c->setEnabled(true);
        for (auto* c : ckb) c->setEnabled(true);
        for (auto* c : num) c->setEnabled(true);
    });
    step([this] { fillWaveformButtons(); });
    for (SessionPage* page : pages())
        step([this, page] { page->databaseLoaded(mDb); });
    // Tabs.
    RemoveTab(QStringLiteral("Probe"));
    RemoveTab(QStringLiteral("Dump"));
    RemoveTab(QStringLiteral("ProgZo Cal"));
    if (mHasProgZo)
        AddTab(QStringLiteral("ProgZo Cal"), QStringLiteral("ProgZo Cal"));
    AddTab(QStringLiteral("Dump"), QStringLiteral("Text Dump"));
    if (mMode == 2)
        AddTab(QStringLiteral("Probe"), QStringLiteral("Probe"));
    if (!tabGroup->isHidden() || mMode != 2)
        SelectTab(QStringLiteral("Info"));
    else {
        QSignalBlocker b(tabGroup);
        tabGroup->setCurrentIndex(0);
    }
    emit RefreshPrograms();
    step([this] { ReadSetup(false); });
    if (mSetupRSet.isOpen())
        emit SetupChanged(QString(), QString());
    if (mReadOnly)
        setWindowTitle(windowTitle() + QStringLiteral(" - Read Only"));
}

void frmViewEdit::closeDatabase()
{
    mSetupRSet.close();
    mProgRSet.close();
    mSegRSet.close();
    mProgZoRSet.close();
    mDb.close();
    for (SessionPage* page : pages())
        page->databaseClosed();
}

void frmViewEdit::ReadInfo()
{
    Recordset rs = mDb.openTable(QStringLiteral("Info"));
    if (rs.eof())
        return;
    mIdn = fieldText(rs, "IDN");
    mModel = fieldText(rs, "Model");
    mAssembly = fieldText(rs, "Assembly");
    mFirmwareRev = number(fieldText(rs, "Firmware Rev"));
    QString mod = fieldText(rs, "MOD").trimmed();
    if (mod.isEmpty() && familyLarge(mModel) && mFirmwareRev < 2.5f)
        mod = QStringLiteral("Unknown (Not reported by old firmware)");
    if (mod.isEmpty())
        mod = QStringLiteral("None");
    mMOD = mod;
    const bool f438 = feature438(mFirmwareRev, mModel);
    mSerialNum = f438 ? fieldText(rs, "Serial Number") : QString();
    mSupportedForms = fieldText(rs, "Supported Forms");
    mHasProgZo = flag(fieldText(rs, "Supports ProgZo"));
    mExtendedQuery = flag(fieldText(rs, "Supports Extended Query"));
    QStringList warnings;
    mQueryFlags = countOf("Query Flags", fieldText(rs, "Query Flags"), 0, 32767, 0, warnings);
    mHasCatalog = flag(fieldText(rs, "Supports Catalog"));
    mHasPHAS1 = flag(fieldText(rs, "Supports Exec Phase"));
    const float currProt = number(fieldText(rs, "Supports Current Protect"));
    mHasCurrProt = std::isfinite(currProt) && std::fabs(currProt) < 1e9f && (qint64(currProt) & 1) != 0;
    // The model holds 1 or 8 banks of at most 99 waveforms each.
    mMaxBanks = countOf("Max Banks", fieldText(rs, "Max Banks"), 1, 8, 1, warnings);
    mMaxWaveforms = countOf("Max Waveforms", fieldText(rs, "Max Waveforms"), 0, 99, 0, warnings);
    if (f438) {
        const QStringList fr = fieldText(rs, "Freq Lim Range").split(QLatin1Char(','));
        const QStringList vr = fieldText(rs, "Volt Lim Range").split(QLatin1Char(','));
        if (fr.size() >= 2) {
            mFreqRangeLow = number(fr[0]);
            mFreqRangeHigh = number(fr[1]);
        }
        if (vr.size() >= 2) {
            mVoltRangeLow = number(vr[0]);
            mVoltRangeHigh = number(vr[1]);
        }
    }
    mTransRmsMode = firmwareLevel(mFirmwareRev, mModel);

    QString text;
    text += QStringLiteral("Date: ") + fieldText(rs, "Date") + QStringLiteral("\n");
    text += QStringLiteral("IDN: ") + mIdn + QStringLiteral("\n");
    text += QStringLiteral("Model: ") + mModel + QStringLiteral("\n");
    text += QStringLiteral("Assembly: ") + mAssembly + QStringLiteral("\n");
    text += QStringLiteral("Firmware: ") + fieldText(rs, "Firmware Rev") + QStringLiteral("\n");
    text += QStringLiteral("MOD: ") + mMOD + QStringLiteral("\n");
    if (!mSerialNum.isEmpty())
        text += QStringLiteral("Serial Number: ") + mSerialNum + QStringLiteral("\n");
    text += QStringLiteral("SCPI Version: ") + fieldText(rs, "SCPI Version") + QStringLiteral("\n");
    text += QStringLiteral("Supported Forms: ") + mSupportedForms + QStringLiteral("\n");
    text += QStringLiteral("Max Banks: %1, Max Waveforms: %2\n").arg(mMaxBanks).arg(mMaxWaveforms);
    for (const QString& warning : warnings)
        text += warning + QStringLiteral("\n");
    mInfoText = text;
    pageInfo->setInfoText(text);
}

void frmViewEdit::ReadSetup(bool show)
{
    mSetupRSet.close();
    if (mDb.isOpen() && mDb.tableExists(QStringLiteral("Setup"))) {
        mSetupRSet = mDb.openTable(QStringLiteral("Setup"));
        mSetupStr = PageText::rowsText(mSetupRSet);
    }
    pageSetup->showSetup(mSetupRSet);
    if (show)
        showPage(pageSetup);
}

void frmViewEdit::ReadKFactors(bool show)
{
    const QString text = pagekFactors->readKFactors(mDb);
    if (!text.isEmpty())
        mkFactorsStr = text;
    if (show)
        showPage(pagekFactors);
}

void frmViewEdit::ReadProgZoCal(bool show)
{
    const QString text = pageProgZo->readProgZoCal(mDb, mProgZoRSet);
    if (mProgZoRSet.isOpen())
        mProgZoDirectStr = text;
    if (show)
        showPage(pageProgZo);
}

void frmViewEdit::fillWaveformButtons()
{
    pageWaveforms->setWaveformCount(mMaxWaveforms, mMode != 2);
    optWave = pageWaveforms->optWave;
}

void frmViewEdit::RefreshFromController()
{
    // Reading from the controller is the settings reader's work; without a
    // connection the page shows what the database holds.
}

void frmViewEdit::RefreshSelectedNode()
{
    const int p = pagePrograms->selectedProgram();
    if (p < 0 || !mDb.isOpen())
        return;
    mProgSel = p;
    mProgRSet.close();
    mSegRSet.close();
    if (mDb.tableExists(QStringLiteral("Program"))) {
        mProgRSet = mDb.openRecordset(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), p));
        mProgramStr = PageText::rowsText(mProgRSet);
    }
    mHasSegments = false;
    if (mDb.tableExists(QStringLiteral("Segment"))) {
        mSegRSet = mDb.openRecordset(
            Query(QStringLiteral("Segment")).where(QStringLiteral("Program"), p).orderBy(QStringLiteral("SEG")));
        mSegmentStr = PageText::rowsText(mSegRSet);
        mHasSegments = !mSegRSet.isEmpty();
    }
    pagePrograms->showProgram(mProgRSet, mSegRSet);
    emit ProgramSelected(p);
}

void frmViewEdit::ShowWaveform(int)
{
    // Drawing a waveform is the waveform views' work; until then the graph
    // stays empty.
    graph->update();
}

void frmViewEdit::UpdateEditMenu(bool programs)
{
    mnuEdit->menuAction()->setVisible(programs && editable());
}

void frmViewEdit::DumpSettings(bool)
{
    QString text = mInfoText;
    text += QStringLiteral("\nSetup\n") + mSetupStr;
    text += QStringLiteral("\nkFactors\n") + mkFactorsStr;
    if (mHasProgZo)
        text += QStringLiteral("\nProgZo Cal\n") + mProgZoDirectStr;
    pageDump->setDumpText(text);
}

void frmViewEdit::LinkColumn(int grid, int column, bool linked)
{
    if (grid < 0 || grid > 4 || column < 0 || column > 3)
        return;
    mLinks[grid][column] = linked;
    emit UpdateTableLinks();
}

bool frmViewEdit::linkState(int grid, int column) const
{
    if (grid < 0 || grid > 4 || column < 0 || column > 3)
        return false;
    return mLinks[grid][column];
}
