/*
 * Holds one display row for each controller program and fills it by matching the program's CRC
 * against the sequence file list. ProgramListReply parses the controller's reply field by field,
 * and the browser window passes each form and CRC pair to UpdateProgramRow, which rewrites that
 * row. mRows stays in program order while mOrder carries the display order. The name, CRC and
 * panel queries only read what the rows already show. A reply must be read in sequence:
 * executingProgram first, then next once per program.
 */
#include "ProgramsGrid.h"

#include "KivError.h"
#include "ReplyParsing.h"
#include "SequenceFileList.h"

#include <QDir>
#include <QFileInfo>

ProgramsGrid::ProgramsGrid()
{
    for (int p = 1; p <= Programs; ++p) {
        mRows[size_t(p - 1)].program = p;
        mOrder.push_back(p);
    }
}

int ProgramsGrid::positionOf(int prog) const
{
    for (size_t i = 0; i < mOrder.size(); ++i)
        if (mOrder[i] == prog)
            return int(i);
    return -1;
}

bool ProgramsGrid::UpdateProgramRow(int prog, int form, qint16 crc, const SequenceFileList& list)
{
    if (prog < 1 || prog > Programs)
        return false;
    ProgramRow& r = row(prog);
    const QString before = r.crc;
    bool italic = false;
    // Form 0 empties the slot but leaves sortIndex and mark as they are, and reports no change
    // even when the row showed a CRC before.
    if (form == 0) {
        r.gray = true;
        r.fileExists = false;
        r.path.clear();
        r.volts.clear();
        r.voltsPicture.clear();
        r.freq.clear();
        r.segs.clear();
        r.segsPicture.clear();
        r.fileName.clear();
        r.crc.clear();
        r.comments.clear();
        r.italic = false;
        return false;
    }
    r.gray = false;
    const SequenceFileEntry* taken = nullptr;
    bool takenExists = false;
    for (const SequenceFileEntry& e : list.entries()) {
        if (e.ModCRC != crc)
            continue;
        const bool exists = QFileInfo::exists(e.FilePath);
        if (!exists)
            italic = true;
        // The first entry with the CRC is taken provisionally; only one linked to prog may replace
        // it, and that ends the search. With A (unlinked) listed before B (linked to 5), program 5
        // shows B and program 6 shows A.
        if (!taken || e.LinkedProgram == prog) {
            taken = &e;
            takenExists = exists;
            italic = !exists;
        }
        if (e.LinkedProgram == prog)
            break;
    }
    QString volts, freq, segs, name, path, coupling, comments;
    bool timeBased = true;
    if (taken) {
        path = taken->FilePath;
        name = taken->FileName;
        volts = taken->Volts;
        coupling = taken->Coupling;
        freq = taken->Freq;
        segs = QString::number(taken->NumSegs);
        timeBased = taken->TimeBased;
        comments = taken->Comments;
        r.fileExists = takenExists;
    } else {
        r.fileExists = false;
        italic = true;
        // Program 7 of form 2 becomes "Untitled #7.fm2"; RefreshProgramRows later reads the form
        // back from that last digit.
        name = QStringLiteral("Untitled #%1.fm%2").arg(prog).arg(form);
        path = QDir(mTempFolder).filePath(name);
        if (mWorker) {
            // When the worker holds another program it returns nothing: the value texts stay empty
            // and timeBased stays true, so the row gets the TIME picture.
            if (const std::optional<UntitledValues> w = mWorker(prog)) {
                volts = w->volts;
                freq = w->freq;
                segs = QString::number(w->numSegs);
                timeBased = w->timeBased;
                coupling = w->coupling;
            }
        }
    }
    r.path = path;
    r.volts = volts;
    r.voltsPicture = coupling == QLatin1String("XFMR") ? QStringLiteral("XFMR") : QString();
    r.freq = freq;
    r.segs = segs == QLatin1String("0") ? QStringLiteral("--") : segs;
    r.segsPicture = timeBased ? QStringLiteral("TIME") : QStringLiteral("CYCLE");
    r.fileName = name;
    r.crc = QString::number(crc);
    r.comments = comments;
    r.italic = italic;
    // A row drawn for the first time, or after being empty, has no old CRC and so does not count
    // as changed.
    return !before.isEmpty() && before != r.crc;
}

void ProgramsGrid::RefreshProgramRows(const SequenceFileList& list)
{
    for (int p = 1; p <= Programs; ++p) {
        // r refers to the very row UpdateProgramRow rewrites, so form and CRC are copied out
        // before that call.
        const ProgramRow& r = row(p);
        if (r.fileName.isEmpty())
            continue;
        // The form digit ends the name; a name without one takes its file's form.
        int form = 0;
        const QChar last = r.fileName.back();
        if (last.isDigit())
            form = last.digitValue();
        else if (const int i = list.indexOf(r.path); i >= 0)
            form = list.at(i).Form;
        bool ok = false;
        const int crc = r.crc.toInt(&ok);
        // Form 0 would make UpdateProgramRow clear the row, so a row whose form or CRC cannot be
        // read is left as it stands.
        if (form <= 0 || !ok)
            continue;
        UpdateProgramRow(p, form, qint16(crc), list);
    }
}

QString ProgramsGrid::GetProgNameCRC(int prog, QString& name) const
{
    if (prog < 1) {
        name = QStringLiteral("Manual Mode");
        return QStringLiteral("0");
    }
    if (prog > Programs) {
        name.clear();
        return QString();
    }
    name = row(prog).fileName;
    return row(prog).crc;
}

void ProgramsGrid::GetCrcList(std::vector<QString>& list, int executingProgram) const
{
    for (size_t i = 1; i < list.size() && i <= size_t(Programs); ++i) {
        if (list[i].isEmpty())
            continue;
        const QString crc = row(int(i)).crc;
        if (crc.isEmpty())
            continue;
        list[i] = crc;
        // An earlier element showing the same CRC gives way unless it is the executing program. If
        // programs 3, 5 and 7 share a CRC and none executes, 5 turns 3 into "?" and 7 turns 5, so
        // only 7 reports it; if 3 executes, 5 and 7 become "?".
        for (size_t j = 1; j < i; ++j) {
            if (list[j] != crc)
                continue;
            if (int(j) == executingProgram)
                list[i] = QStringLiteral("?");
            else
                list[j] = QStringLiteral("?");
            break;
        }
    }
}

QString ProgramsGrid::ProgPanelText(int executingProgram) const
{
    if (executingProgram < 0)
        return QStringLiteral("Not Executing");
    if (executingProgram == 0)
        return QStringLiteral("Manual Mode");
    QString text = QStringLiteral("Program %1").arg(executingProgram);
    if (executingProgram <= Programs && !row(executingProgram).fileName.isEmpty())
        text += QStringLiteral(" - ") + row(executingProgram).fileName;
    return text;
}

// ---- the controller's program list --------------------------------------------------------

ProgramListReply::ProgramListReply(QString reply) : mReply(std::move(reply)) {}

QString ProgramListReply::field(const char* what, bool semicolon)
{
    const int before = mPos;
    const QString f = semicolon ? NextSemicolonField(mReply, mPos) : NextCommaField(mReply, mPos);
    // An unmoved mPos is treated as the end of the reply, and an empty field is as fatal as a
    // missing one.
    if (mPos == before || f.isEmpty())
        throw KivError(KivErr::BadData, QStringLiteral("Refresh Programs"),
                       QStringLiteral("The controller's program list holds no %1 for program %2.")
                           .arg(QLatin1String(what))
                           .arg(mNext));
    return f;
}

int ProgramListReply::executingProgram()
{
    bool ok = false;
    const QString f = field("executing program", true);
    const int n = f.toInt(&ok);
    if (!ok || n < 0 || n > ProgramsGrid::Programs)
        throw KivError(KivErr::BadData, QStringLiteral("Refresh Programs"),
                       QStringLiteral("The controller's executing program \"%1\" is no program number.").arg(f));
    // The manual-mode program's pair is read and not used.
    next();
    // The pair just read raised mNext to 1, so the caller's first next() yields program 1.
    return n;
}

std::pair<int, qint16> ProgramListReply::next()
{
    bool okForm = false, okCrc = false;
    const QString formText = field("form", false);
    const int form = formText.toInt(&okForm);
    const QString crcText = field("CRC", false);
    const int crc = crcText.toInt(&okCrc);
    // The CRC is held to the qint16 range, so the cast below loses nothing. mNext rises only after
    // this check, so the error names the program whose pair is bad.
    if (!okForm || form < 0 || form > 3 || !okCrc || crc < -32768 || crc > 32767)
        throw KivError(KivErr::BadData, QStringLiteral("Refresh Programs"),
                       QStringLiteral("The controller's program list holds \"%1,%2\" for program %3.")
                           .arg(formText, crcText)
                           .arg(mNext));
    ++mNext;
    return {form, qint16(crc)};
}
