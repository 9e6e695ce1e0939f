/*
 * Opens a settings database and copies its tables into the widgets and members of the window w.
 * LoadDatabase drives the start: it opens the file, reads Info, builds the program tree and the
 * waveform buttons, sets up the tabs and reads Setup. Info comes first because its values decide
 * how many buttons and which tabs appear. The grids for factors, programs, segments and ProgZo
 * data are filled by calls of their own. The readers also keep a text copy of what they read, and
 * DumpSettings joins several of these without going back to the database.
 */
#include "SettingsPanes.h"

#include "KivError.h"
#include "frmViewEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <cmath>

namespace {
// Family and firmware rules of the controller models.
QString normalizeModel(const QString& model)
{
    // A model that ends in a digit is compared as it stands; otherwise its last character is
    // dropped as a suffix.
    if (model.isEmpty() || model.back().isDigit())
        return model;
    QString m = model.left(model.size() - 1);
    if (m.size() < 3)
        return QString();  // too short for a model code: no family
    // The family checks compare against names with a dash, so one is put in where it is absent:
    // "KIV5A" becomes "KIV5" and then "KIV-5", while "KIV-54C" just becomes "KIV-54".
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
// The threshold depends on the family, because the two families number their firmware separately:
// 4.38 for the small one, 2.63 for the large one. A model of neither family counts as having the
// feature at any revision.
bool feature438(float rev, const QString& model)
{
    if (familySmall(model))
        return rev >= 4.38f;
    if (familyLarge(model))
        return rev >= 2.63f;
    return true;
}
// Level 1 is the newest firmware. The order of the tests matters: 5.2 and up gives 1 for any
// model, and only below that does the family count. A KIV-54 at 2.6 gets 2 and at 2.5 gets 3; a
// model of neither family can only get 1 or 3.
int firmwareLevel(float rev, const QString& model)
{
    if (rev >= 5.2f)
        return 1;
    if ((familySmall(model) && rev >= 4.25f) || (familyLarge(model) && rev >= 2.54f))
        return 2;
    return 3;
}

// Accepts a number or the word "true" in any case: "-1" and "1" are true, while "0", an empty text
// and any other word are false.
bool flag(const QString& s)
{
    bool ok = false;
    const double v = s.trimmed().toDouble(&ok);
    return ok ? v != 0 : s.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Text that is no number, the empty text of an absent field included, reads as 0, so callers can't
// tell a missing value from a stored zero.
float number(const QString& s)
{
    bool ok = false;
    const float v = s.trimmed().toFloat(&ok);
    return ok ? v : 0.0f;
}

// An absent field and a failed read both give an empty text, so one missing column does not stop
// ReadInfo from filling the rest.
QString fieldText(const Recordset& rs, const QString& field)
{
    if (!rs.hasField(field))
        return QString();
    try {
        return rs.textOr(field);
    } catch (const KivError&) {
        return QString();
    }
}

// The rows of a record set as "name = value" lines.
QString rowsText(Recordset rs)
{
    QString out;
    if (rs.isEmpty())
        return out;   // an emptied record set has no first row to move to
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        QStringList parts;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            QVariant v = rs.value(i);
            parts << rs.fieldName(i) + QStringLiteral(" = ") + (v.isNull() ? QString() : v.toString());
        }
        out += parts.join(QStringLiteral(", ")) + QStringLiteral("\r\n");
    }
    if (!rs.isEmpty())
        rs.moveFirst();
    return out;
}
} // namespace

void SettingsPanes::openDatabase()
{
    try {
        // Editing asks for the file exclusively; viewing asks for shared read and write access and
        // has the read-only fallback below.
        mdb = Database::open(w.mFileName, w.editable() ? Database::Exclusive : Database::ReadWrite);
    } catch (const KivError& e) {
        const bool notDb = e.number() == DbErr::NotADatabase || e.number() == DbErr::FileError;
        if (w.editable()) {
            // A file of another kind keeps the engine's number, so the user
            // is told that it is no settings file.
            if (notDb)
                throw KivError(e.number(), QStringLiteral("LoadDatabase"), e.description());
            throw KivError(KivErr::BadData, QStringLiteral("LoadDatabase"),
                           QStringLiteral("Load Database failed. ") + e.description());
        }
        // Reached only when viewing: a file that can't be opened for writing may still be
        // readable. If this fails too, the error of the second attempt is the one reported.
        try {
            mdb = Database::open(w.mFileName, Database::ReadOnly);
            mReadOnly = true;
        } catch (const KivError& e2) {
            mdb.close();
            throw KivError(e2.number(), QStringLiteral("LoadDatabase"), e2.description());
        }
    }
    // Opening alone doesn't prove that this is a settings file, so the Info table serves as the
    // mark. The database is closed before the throw, so a caller that catches the error isn't left
    // with a foreign file open.
    if (!mdb.tableExists(QStringLiteral("Info"))) {
        mdb.close();
        throw KivError(DbErr::NotADatabase, QStringLiteral("LoadDatabase"),
                       QStringLiteral("The file holds no table Info."));
    }
}

void SettingsPanes::LoadDatabase(bool openFile)
{
    // 1., 2.
    if (w.mMode != 2)
        w.setWindowTitle((w.editable() ? QStringLiteral("Edit KIV Settings - ") : QStringLiteral("View KIV Settings - ")) +
                         w.mFileTitle);
    mReadOnly = false;
    // 3.
    if (openFile)
        openDatabase();
    // 4.
    mSetupRS.close();
    mProgRS.close();
    mSegRS.close();
    mProgZoRS.close();
    w.mProgSel = -1;
    if (!mdb.isOpen())
        return;
    // Steps 6 on never stop the load.
    auto step = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const KivError&) {
        } catch (const std::exception&) {
        }
    };
    // Must run before fillWaveformButtons, which uses mMaxWaveforms, and before the tabs, which
    // depend on mHasProgZo.
    step([this] { ReadInfo(); });
    step([this] {
        if (w.frmTrans() && w.frmTrans()->window())
            w.frmTrans()->window()->hide();
    });
    step([this] { fillProgramTree(); });
    step([this] {
        for (auto* c : w.cbo) c->setEnabled(true);
        for (auto* c : w.ckb) c->setEnabled(true);
        for (auto* c : w.num) c->setEnabled(true);
    });
    step([this] { fillWaveformButtons(); });
    // Tabs.
    w.RemoveTab(QStringLiteral("Probe"));
    w.RemoveTab(QStringLiteral("Dump"));
    w.RemoveTab(QStringLiteral("ProgZo Cal"));
    if (w.mHasProgZo)
        w.AddTab(QStringLiteral("ProgZo Cal"), QStringLiteral("ProgZo Cal"));
    w.AddTab(QStringLiteral("Dump"), QStringLiteral("Text Dump"));
    if (w.mMode == 2)
        w.AddTab(QStringLiteral("Probe"), QStringLiteral("Probe"));
    if (!w.tabGroup->isHidden() || w.mMode != 2)
        w.SelectTab(QStringLiteral("Info"));
    else {
        // The page changes without the tab widget's signals, so no handler for a tab change runs
        // in this case.
        QSignalBlocker b(w.tabGroup);
        w.tabGroup->setCurrentIndex(0);
    }
    emit w.RefreshPrograms();
    step([this] { ReadSetup(false); });
    if (mSetupRS.isOpen())
        emit w.SetupChanged(QString(), QString());
    if (mReadOnly)
        w.setWindowTitle(w.windowTitle() + QStringLiteral(" - Read Only"));
}

// Fills the window's identity and capability members from the first row of Info. Model and
// firmware revision have to be read before the rest, since feature438, familyLarge and
// firmwareLevel work on them. With an empty table the members keep their former values.
void SettingsPanes::ReadInfo()
{
    Recordset rs = mdb.openTable(QStringLiteral("Info"));
    if (rs.eof())
        return;
    w.mIdn = fieldText(rs, "IDN");
    w.mModel = fieldText(rs, "Model");
    w.mAssembly = fieldText(rs, "Assembly");
    w.mFirmwareRev = number(fieldText(rs, "Firmware Rev"));
    QString mod = fieldText(rs, "MOD").trimmed();
    // An empty MOD on a large model below revision 2.5 means that the firmware didn't report it,
    // which is not the same as having none.
    if (mod.isEmpty() && familyLarge(w.mModel) && w.mFirmwareRev < 2.5f)
        mod = QStringLiteral("Unknown (Not reported by old firmware)");
    if (mod.isEmpty())
        mod = QStringLiteral("None");
    w.mMOD = mod;
    const bool f438 = feature438(w.mFirmwareRev, w.mModel);
    w.mSerialNum = f438 ? fieldText(rs, "Serial Number") : QString();
    w.mSupportedForms = fieldText(rs, "Supported Forms");
    w.mHasProgZo = flag(fieldText(rs, "Supports ProgZo"));
    w.mExtendedQuery = flag(fieldText(rs, "Supports Extended Query"));
    mQueryFlags = int(number(fieldText(rs, "Query Flags")));
    w.mHasCatalog = flag(fieldText(rs, "Supports Catalog"));
    w.mHasPHAS1 = flag(fieldText(rs, "Supports Exec Phase"));
    // Only the lowest bit counts: a stored 3 sets the flag, a stored 2 does not.
    w.mHasCurrProt = (int(number(fieldText(rs, "Supports Current Protect"))) & 1) != 0;
    w.mMaxBanks = int(number(fieldText(rs, "Max Banks")));
    w.mMaxWaveforms = int(number(fieldText(rs, "Max Waveforms")));
    if (f438) {
        // Each range is one text with the low and high limit separated by a comma. With fewer than
        // two parts the limits already in the window stay.
        const QStringList fr = fieldText(rs, "Freq Lim Range").split(QLatin1Char(','));
        const QStringList vr = fieldText(rs, "Volt Lim Range").split(QLatin1Char(','));
        if (fr.size() >= 2) {
            w.mFreqRangeLow = number(fr[0]);
            w.mFreqRangeHigh = number(fr[1]);
        }
        if (vr.size() >= 2) {
            w.mVoltRangeLow = number(vr[0]);
            w.mVoltRangeHigh = number(vr[1]);
        }
    }
    w.mTransRmsMode = firmwareLevel(w.mFirmwareRev, w.mModel);

    QString text;
    text += QStringLiteral("Date: ") + fieldText(rs, "Date") + QStringLiteral("\n");
    text += QStringLiteral("IDN: ") + w.mIdn + QStringLiteral("\n");
    text += QStringLiteral("Model: ") + w.mModel + QStringLiteral("\n");
    text += QStringLiteral("Assembly: ") + w.mAssembly + QStringLiteral("\n");
    text += QStringLiteral("Firmware: ") + fieldText(rs, "Firmware Rev") + QStringLiteral("\n");
    text += QStringLiteral("MOD: ") + w.mMOD + QStringLiteral("\n");
    if (!w.mSerialNum.isEmpty())
        text += QStringLiteral("Serial Number: ") + w.mSerialNum + QStringLiteral("\n");
    text += QStringLiteral("SCPI Version: ") + fieldText(rs, "SCPI Version") + QStringLiteral("\n");
    text += QStringLiteral("Supported Forms: ") + w.mSupportedForms + QStringLiteral("\n");
    text += QStringLiteral("Max Banks: %1, Max Waveforms: %2\n").arg(w.mMaxBanks).arg(w.mMaxWaveforms);
    // Kept apart from the widget because DumpSettings begins its text with it.
    mInfoText = text;
    w.rtfInfo->setPlainText(text);
}

// Shows the first Setup row in the edit fields and keeps the record set open in mSetupRS. Without
// a Setup table the record set stays closed, which LoadDatabase checks before it emits
// SetupChanged.
void SettingsPanes::ReadSetup(bool show)
{
    mSetupRS.close();
    if (mdb.isOpen() && mdb.tableExists(QStringLiteral("Setup"))) {
        mSetupRS = mdb.openTable(QStringLiteral("Setup"));
        w.mSetupStr = rowsText(mSetupRS);
        if (!mSetupRS.eof()) {
            // The fields of the pane, in the order of the table.
            for (int i = 0; i < mSetupRS.fieldCount() && i < int(w.num.size()); ++i) {
                QVariant v = mSetupRS.value(i);
                w.num[i]->setText(v.isNull() ? QString() : v.toString());
                w.num[i]->setToolTip(mSetupRS.fieldName(i));
            }
        }
    }
    if (show)
        w.fra[0]->show();
}

// Grid 0 holds the factors, 1 the program, 2 its segments and 3 the ProgZo data. The column count
// has to be set before the header labels, because Qt labels only columns that exist.
void SettingsPanes::fillGrid(int grid, Recordset rs)
{
    QTableWidget* t = w.table[grid];
    t->clear();
    // clear() removes headers and cells but keeps the table's dimensions, so the old rows have to
    // go separately.
    t->setRowCount(0);
    if (!rs.isOpen())
        return;
    t->setColumnCount(rs.fieldCount());
    QStringList headers;
    for (int i = 0; i < rs.fieldCount(); ++i)
        headers << rs.fieldName(i);
    t->setHorizontalHeaderLabels(headers);
    if (rs.isEmpty())
        return;   // a deleted program shows its headers and no rows
    int row = 0;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext(), ++row) {
        // The row must exist before setItem, which then hands the new item over to the table.
        t->insertRow(row);
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const QVariant v = rs.value(i);
            t->setItem(row, i, new QTableWidgetItem(v.isNull() ? QString() : v.toString()));
        }
    }
    if (!rs.isEmpty())
        rs.moveFirst();   // the record set stays on its first row
}

void SettingsPanes::ReadKFactors(bool show)
{
    if (mdb.isOpen() && mdb.tableExists(QStringLiteral("kFactors"))) {
        Recordset rs = mdb.openTable(QStringLiteral("kFactors"));
        fillGrid(0, rs);
        w.mkFactorsStr = rowsText(rs);
    }
    if (show)
        w.table[0]->show();
}

void SettingsPanes::ReadProgZoCal(bool show)
{
    mProgZoRS.close();
    if (mdb.isOpen() && mdb.tableExists(QStringLiteral("ProgZo"))) {
        mProgZoRS = mdb.openTable(QStringLiteral("ProgZo"));
        fillGrid(3, mProgZoRS);
        w.mProgZoDirectStr = rowsText(mProgZoRS);
    }
    if (show)
        w.fra[5]->show();
}

// Builds a node for each of the 100 program numbers, stored or not. Grey marks a number without
// rows in the Program table, black one that has them. The data under Qt::UserRole identifies a
// node: "P12" for program 12, "P12S3" for its segment 3.
void SettingsPanes::fillProgramTree()
{
    QTreeWidget* tree = w.trvProgSeg;
    tree->clear();
    const bool hasProgram = mdb.tableExists(QStringLiteral("Program"));
    const bool hasSegment = mdb.tableExists(QStringLiteral("Segment"));
    for (int i = 0; i <= 99; ++i) {
        auto* node = new QTreeWidgetItem(tree);
        node->setText(0, i == 0 ? QStringLiteral("Manual Mode") : QStringLiteral("Program %1").arg(i));
        node->setData(0, Qt::UserRole, QStringLiteral("P%1").arg(i));
        node->setForeground(0, QColor(128, 128, 128));
        // The handler sits inside the loop, so an error in one program leaves its node as far as
        // it got and the remaining programs are still listed.
        try {
            if (!hasProgram || mdb.countRows(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), i)) == 0)
                continue;
            node->setForeground(0, Qt::black);
            if (!hasSegment)
                continue;
            Recordset seg = mdb.openRecordset(
                Query(QStringLiteral("Segment")).where(QStringLiteral("Program"), i).orderBy(QStringLiteral("SEG")));
            for (; !seg.eof(); seg.moveNext()) {
                const int s = int(std::lround(seg.toDouble(QStringLiteral("SEG"))));
                auto* child = new QTreeWidgetItem(node);
                child->setText(0, QStringLiteral("Segment %1").arg(s));
                child->setData(0, Qt::UserRole, QStringLiteral("P%1S%2").arg(i).arg(s));
            }
        } catch (const KivError&) {
        }
    }
}

// Rebuilds the buttons for mMaxWaveforms. The first button is reused and must exist, since its
// size hint sets the grid; the others are deleted and created anew.
void SettingsPanes::fillWaveformButtons()
{
    while (w.optWave.size() > 1) {
        delete w.optWave.back();
        w.optWave.pop_back();
    }
    QPushButton* first = w.optWave[0];
    const QSize size(first->sizeHint().width() + 8, first->sizeHint().height());
    first->setGeometry(0, 0, size.width(), size.height());
    for (int j = 1; j < w.mMaxWaveforms; ++j) {
        auto* b = new QPushButton(QString::number(j + 1), w.fraWaveButtons);
        b->setCheckable(true);
        b->setAutoExclusive(true);
        // Two buttons to a row: j = 1 lands right of the first button, j = 2 below it at the left,
        // and j = 5 in the right column of the third row.
        b->setGeometry(size.width() * (j % 2), size.height() * (j / 2), size.width(), size.height());
        // A child widget created after its parent is visible stays hidden until it is shown.
        b->show();
        w.optWave.push_back(b);
    }
    if (w.mMode != 2)
        first->setChecked(true);
}

void SettingsPanes::RefreshFromController()
{
    // Reading from the controller is the settings reader's work; without a
    // connection the pane shows what the database holds.
}

// Loads the program of the current tree node into mProgRS, mSegRS and grids 1 and 2.
// ProgramSelected is emitted last, so its receivers find the record sets and mHasSegments already
// updated.
void SettingsPanes::RefreshSelectedNode()
{
    QTreeWidgetItem* node = w.trvProgSeg->currentItem();
    if (!node || !mdb.isOpen())
        return;
    // A segment node stands for its program: on "P12S3" the parent's "P12" is used, and cutting
    // off the first character gives 12.
    QTreeWidgetItem* prog = node->parent() ? node->parent() : node;
    const int p = prog->data(0, Qt::UserRole).toString().mid(1).toInt();
    w.mProgSel = p;
    mProgRS.close();
    mSegRS.close();
    if (mdb.tableExists(QStringLiteral("Program"))) {
        mProgRS = mdb.openRecordset(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), p));
        fillGrid(1, mProgRS);
        w.mProgramStr = rowsText(mProgRS);
    }
    w.mHasSegments = false;
    if (mdb.tableExists(QStringLiteral("Segment"))) {
        mSegRS = mdb.openRecordset(
            Query(QStringLiteral("Segment")).where(QStringLiteral("Program"), p).orderBy(QStringLiteral("SEG")));
        fillGrid(2, mSegRS);
        w.mSegmentStr = rowsText(mSegRS);
        w.mHasSegments = !mSegRS.isEmpty();
    }
    emit w.ProgramSelected(p);
}

void SettingsPanes::ShowWaveform(int)
{
    w.graph->update();
}

void SettingsPanes::UpdateEditMenu(bool programs)
{
    // The menu's action controls its entry in the menu bar; setVisible on the menu itself would
    // pop it up.
    w.mnuEdit->menuAction()->setVisible(programs && w.editable());
}

// Uses the texts left by the last ReadInfo, ReadSetup, ReadKFactors and ReadProgZoCal, so a
// section shows what was read last, not what the database holds now.
void SettingsPanes::DumpSettings(bool)
{
    QString text = mInfoText;
    text += QStringLiteral("\nSetup\n") + w.mSetupStr;
    text += QStringLiteral("\nkFactors\n") + w.mkFactorsStr;
    if (w.mHasProgZo)
        text += QStringLiteral("\nProgZo Cal\n") + w.mProgZoDirectStr;
    w.rtfDump->setPlainText(text);
}

// Closes the record sets before the database they were opened from. The texts and grids already
// filled stay as they are.
void SettingsPanes::closeDatabase()
{
    mSetupRS.close();
    mProgRS.close();
    mSegRS.close();
    mProgZoRS.close();
    mdb.close();
}
