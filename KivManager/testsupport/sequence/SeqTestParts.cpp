/*
 * Gives sequence tests a waveform library in memory, a session engine that talks to a controller
 * through the Wr and Rd functions, and a studio on top of them. Selecting a program copies it from
 * the controller into the Program and Segment tables of the cache and leaves mProgRS on its row;
 * sending goes the other way, from those tables to the controller. Sending, executing and
 * switching report controller failures through onError, which the studio stores until CheckError
 * raises them. bindController has to come before any command is written, unless Wr and Rd are set
 * by other means.
 */
#include "SeqTestParts.h"

#include "KivError.h"
#include "ProgramRecords.h"
#include "Timing.h"
#include "clsKiv.h"

#include <QRegularExpression>

// ---- waveform library in memory ---------------------------------------------

void TestWaveLibrary::InitWaves(SeqSession* session, int)
{
    // Without a session, or with a negative maximum, the library ends up empty. Rows from an
    // earlier call are replaced, not kept.
    mRows.assign(session ? std::max(0, session->mMaxWaveforms) : 0, SeqWaveRow{});
}

SeqWaveRow& TestWaveLibrary::row(int n)
{
    // Waveform numbers start at 1. Asking for a row past the end adds empty rows up to it, which
    // may move the others, so a reference from an earlier call must not be kept.
    if (n < 1)
        throw KivError(KivErr::BadData, "Waveforms", QString("There is no waveform %1.").arg(n));
    if (n > int(mRows.size()))
        mRows.resize(n);
    return mRows[n - 1];
}

SeqWaveRow TestWaveLibrary::waveRow(int n) const
{
    // Unlike row, this never grows the library: a number past the end is an error.
    if (n < 1 || n > int(mRows.size()))
        throw KivError(KivErr::BadData, "Waveforms", QString("There is no waveform %1.").arg(n));
    return mRows[n - 1];
}

void TestWaveLibrary::ReadWaveInfoDB(Database& db, Recordset& rs, int n)
{
    if (!rs.isOpen() || rs.eof())
        return;
    SeqWaveRow w;
    w.title = rs.textOr("Title");
    w.source = rs.textOr("Source");
    if (!rs.isNull("Date"))
        w.date = rs.toDate("Date");
    w.comment = rs.textOr("Comments").trimmed();
    w.crcText = QString::number(rs.toInteger16("CRC"));
    if (!rs.isNull("Preview"))
        w.preview = rs.toBytes("Preview");
    // The samples table is named after the record's own number, not after the target row n: a
    // record with Number 3 read into row 7 takes its samples from Waveform3.
    const int number = rs.toInteger16("Number");
    Recordset samples = db.openTable(QString("Waveform%1").arg(number));
    for (; !samples.eof(); samples.moveNext())
        w.samples.push_back(samples.toSingle("Value"));
    // The RMS factor comes from the samples, whatever a file stored for it
    // (files of older writers hold 0).
    ReadWaveInfo(n, w);
}

void TestWaveLibrary::ReadWaveInfo(int n, const SeqWaveRow& values)
{
    // A copy, because the RMS factor and the maximum voltage are worked out anew here and whatever
    // the caller put in them is overwritten.
    SeqWaveRow w = values;
    float dc = 0;
    CalcWaveRmsFactor(w.samples, dc, w.rmsFactor);
    w.maxVrms = CalcMaxVrms(w.rmsFactor, situation());
    // Kept aside because w is moved into the row next. The hook runs last, so it finds the row
    // already stored.
    const QString title = w.title;
    row(n) = std::move(w);
    if (titleWritten)
        titleWritten(n, title);
}

WaveformSituation TestWaveLibrary::situation() const
{
    return ownerSituation ? ownerSituation() : WaveformSituation{};
}

void TestWaveLibrary::CalcMaxVrmsAll()
{
    // Needed again when the owner's situation changes. The RMS factor depends on the samples alone
    // and stays; rows without samples are skipped.
    const WaveformSituation s = situation();
    for (SeqWaveRow& w : mRows)
        if (!w.samples.empty())
            w.maxVrms = CalcMaxVrms(w.rmsFactor, s);
}

OutputSeqEditor::Helpers recordingHelpers()
{
    OutputSeqEditor::Helpers h;
    h.newWaves = [] { return std::make_unique<RecordingWaveLibrary>(); };
    h.newTransient = [] { return std::make_unique<RecordingTransientView>(); };
    h.newAdjust = [] { return std::make_unique<RecordingAdjustPanel>(); };
    return h;
}

// ---- session engine -----------------------------------------------------------

void TestSessionEngine::bindController(clsKiv& kiv)
{
    // The functions keep the address, so the controller object must outlive their use.
    clsKiv* k = &kiv;
    Wr = [k](const QString& command) { k->Wr(command); };
    Rd = [k] { return k->Rd(); };
    mConnected = true;
    mRsrcName = kiv.ResourceName();
}

void TestSessionEngine::write(const QString& command)
{
    // Recorded before sending, so a command that fails is in the list too.
    written << command;
    if (!Wr)
        throw KivError(KivErr::BadData, "WriteKiv", "The session has no controller.");
    Wr(command);
}

QString TestSessionEngine::query(const QString& command)
{
    write(command);
    if (!Rd)
        throw KivError(KivErr::BadData, "ReadKiv", "The session has no controller.");
    return Rd();
}

namespace {

QStringList splitItems(const QString& reply)
{
    QStringList items = reply.split(',');
    for (QString& s : items)
        s = s.trimmed().toUpper();
    return items;
}

// Names that may become columns of the cache: controller keys only.
bool isKey(const QString& name)
{
    // splitItems has already made the names upper case. A value in the place of a name, such as
    // 10.5, does not match, so a reply that is out of step is refused before it reaches the
    // tables.
    static const QRegularExpression re("^[A-Z][A-Z0-9:]*$");
    return re.match(name).hasMatch();
}

} // namespace

void TestSessionEngine::readProgramFromController(int n)
{
    // The controller is read completely before the cache is touched, so a failed query leaves the
    // old rows in place.
    write(QString(":PROG:NAME %1").arg(n));
    // The definition query lists the addressed segment: address the first.
    write(":PROG:DEF SEG,1");
    const QStringList items = splitItems(query(":PROG:DEF?"));
    QStringList program{"Program", QString::number(n)};
    int i = 0;
    int nsegs = 0;
    // Name and value come in pairs, and FSEG starts the segment part. The reply
    // VOLT,115,NSEGS,2,FSEG,0 for program 5 gives Program,5,VOLT,115 and two segments; NSEGS
    // itself is not stored.
    for (; i + 1 < items.size(); i += 2) {
        if (items[i] == "FSEG")
            break;
        if (!isKey(items[i]))
            throw KivError(KivErr::BadData, "Read Program", QString("Unexpected reply item \"%1\".").arg(items[i]));
        if (items[i] == "NSEGS") {
            nsegs = items[i + 1].toInt();
            continue;
        }
        program << items[i] << items[i + 1];
    }
    // Segment s of a reply: its items from "FSEG" on, without "LAST".
    const auto segmentOf = [n](const QStringList& reply, int s) {
        QStringList seg{"Program", QString::number(n), "SEG", QString::number(s)};
        // Without FSEG the index is -1 and the loop does not run, which leaves only the program
        // and segment numbers.
        const int from = reply.indexOf("FSEG");
        for (int j = from; j >= 0 && j < reply.size(); ++j)
            if (reply[j] != "LAST")
                seg << reply[j];
        return seg.join(',');
    };
    QStringList segments;
    if (nsegs > 0)
        segments << segmentOf(items, 1);
    // The first reply already held segment 1; each later one has to be addressed before the query.
    // At most 100 segments are read.
    for (int s = 2; s <= nsegs && s <= 100; ++s) {
        write(QString(":PROG:DEF SEG,%1").arg(s));
        segments << segmentOf(splitItems(query(":PROG:DEF?")), s);
    }

    // Old rows go and new ones come in one transaction. The tables may not exist yet, hence the
    // checks before deleting.
    Transaction t(mdb);
    if (mdb.tableExists("Program"))
        mdb.deleteRows(Query("Program").where("Program", n));
    if (mdb.tableExists("Segment"))
        mdb.deleteRows(Query("Segment").where("Program", n));
    StoreProgramRecord(mdb, n, program.join(','));
    for (const QString& seg : segments)
        StoreSegmentRecords(mdb, n, seg);
    t.commit();
}

void TestSessionEngine::positionOnSelected()
{
    // Closed first, so that with nothing selected or found mProgRS stays closed, which sending and
    // deleting take as no program.
    mProgRS.close();
    if (mSelected < 0 || !mdb.isOpen() || !mdb.tableExists("Program"))
        return;
    Recordset rs = mdb.openRecordset(Query("Program").where("Program", mSelected));
    if (!rs.eof())
        mProgRS = rs;
}

void TestSessionEngine::selectProgram(int n)
{
    mSelected = n;
    // Without a controller the cached rows are used as they are.
    if (mConnected) {
        // A program the controller does not hold is not in the cache either.
        bool stored = (n == 0);
        // Program 0 is read without asking the catalog.
        if (!stored) {
            try {
                const QStringList cat = query(":PROG:CAT?").split(',', Qt::SkipEmptyParts);
                for (const QString& c : cat)
                    if (c.trimmed() == QString::number(n))
                        stored = true;
            } catch (const KivError&) {
                stored = false; // an empty catalog answers nothing
            }
        }
        if (stored) {
            readProgramFromController(n);
        } else {
            Transaction t(mdb);
            if (mdb.tableExists("Program"))
                mdb.deleteRows(Query("Program").where("Program", n));
            if (mdb.tableExists("Segment"))
                mdb.deleteRows(Query("Segment").where("Program", n));
            t.commit();
        }
    }
    positionOnSelected();
}

void TestSessionEngine::DeleteSelectedProgram(bool refresh)
{
    try {
        if (mProgRS.isOpen() && !mProgRS.eof()) {
            // The number comes from the current record, not from mSelected, and is read before the
            // recordset is closed for the deletion.
            const int n = mProgRS.toInteger16("Program");
            mProgRS.close();
            Transaction t(mdb);
            if (mdb.tableExists("Segment"))
                mdb.deleteRows(Query("Segment").where("Program", n));
            mdb.deleteRows(Query("Program").where("Program", n));
            t.commit();
        }
    } catch (const std::exception&) {
        // Deleting from the cache never fails the caller.
    }
    mProgRS.close();
    if (refresh)
        positionOnSelected();
}

void TestSessionEngine::SendSelectedProgram()
{
    positionOnSelected();
    if (!mConnected || !mProgRS.isOpen())
        return;
    try {
        const int n = mSelected;
        QStringList program;
        for (int i = 0; i < mProgRS.fieldCount(); ++i) {
            const QString name = mProgRS.fieldName(i);
            if (name == "Program")
                continue;
            program << name << mProgRS.textOr(name);
        }
        QStringList segments;
        if (mdb.tableExists("Segment")) {
            Recordset seg = mdb.openRecordset(Query("Segment").where("Program", n).orderBy("SEG"));
            for (; !seg.eof(); seg.moveNext()) {
                QStringList items;
                for (int i = 0; i < seg.fieldCount(); ++i) {
                    const QString name = seg.fieldName(i);
                    if (name == "Program" || name == "FLAGS")
                        continue;
                    items << name << seg.textOr(name);
                }
                segments << items.join(',');
            }
        }
        // The old program is deleted before the new definition, so none of its segments remain,
        // and the name is addressed again afterwards. Program 0 is not deleted. Only the final
        // segment carries LAST: of three, the one with s = 2.
        write(QString(":PROG:NAME %1").arg(n));
        if (n > 0)
            write(":PROG:DEL");
        write(QString(":PROG:NAME %1").arg(n));
        write(":PROG:DEF " + program.join(','));
        for (int s = 0; s < segments.size(); ++s)
            write(":PROG:DEF " + segments[s] + (s + 1 == segments.size() ? ",LAST" : ""));
    } catch (const KivError& e) {
        if (onError)
            onError(e.description());
    }
}

void TestSessionEngine::ExecuteSelectedProgram()
{
    try {
        // With nothing selected mSelected is negative and program 0 is executed.
        write(QString(":PROG:NAME %1").arg(std::max(0, mSelected)));
        write(":PROG:EXEC");
    } catch (const KivError& e) {
        if (onError)
            onError(e.description());
    }
}

void TestSessionEngine::setOutput(bool on)
{
    try {
        // The button state follows only after the write succeeded; on a failure it keeps its old
        // value.
        write(on ? QStringLiteral(":OUTP 1") : QStringLiteral(":OUTP 0"));
        cmdOutput = on;
    } catch (const KivError& e) {
        if (onError)
            onError(e.description());
    }
}

void TestSessionEngine::setExecute(bool on)
{
    // The tag is read before it is cleared and counts for one call only, even one that switches
    // off. The output goes on after the program was started.
    const bool withOutput = cmdOutputTag == QLatin1String("ON");
    cmdOutputTag.clear();
    cmdExecute = false;
    if (!on)
        return;
    mExecuteStartTime = TimerSeconds();
    ExecuteSelectedProgram();
    if (withOutput)
        setOutput(true);
}

void TestSessionEngine::setTrans(bool on)
{
    // Only the change from off to on sends a trigger; a second call with true does nothing. After
    // a failed write the button goes back to off, so the next call can trigger again.
    const bool was = cmdTrans;
    cmdTrans = on;
    if (!on || was)
        return;
    try {
        mTriggerStartTime = TimerSeconds();
        write(QStringLiteral("*TRG"));
    } catch (const KivError& e) {
        cmdTrans = false;
        if (onError)
            onError(e.description());
    }
}

// ---- Studio -----------------------------------------------------------------

TestStudio::TestStudio(TestSessionEngine* engine) : mEngine(engine)
{
    mFrmKiv = engine;
    // The engine's failures end up in mErrDesc instead of being thrown. The function holds this
    // object's address, so the studio must live as long as the engine can report.
    engine->onError = [this](const QString& d) { mErrDesc = d; };
}

QString TestStudio::waveformCrcTag(int n) const
{
    // Numbers start at 1; one outside the list gives an empty tag.
    return n >= 1 && n <= waveformCrcs.size() ? waveformCrcs[n - 1] : QString();
}

void TestStudio::SelectProgram(const QString& name)
{
    // One or two digits after a capital P: P7 selects program 7, while P123 and p7 are refused.
    static const QRegularExpression re("^P([0-9]{1,2})$");
    const auto match = re.match(name);
    if (!match.hasMatch())
        throw KivError(KivErr::BadData, "SelectProgram", QString("There is no program \"%1\".").arg(name));
    mEngine->selectProgram(match.captured(1).toInt());
}

void TestStudio::ClearError()
{
    mErrDesc.clear();
    mErrSource.clear();
}

void TestStudio::CheckError()
{
    // The stored error is not cleared here, so each further check raises it again until
    // ClearError.
    if (!mErrDesc.isEmpty())
        throw KivError(KivErr::BadData, mErrSource, mErrDesc);
}

