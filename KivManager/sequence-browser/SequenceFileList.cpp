/*
 * Scans a folder tree for sequence files, reads each one's Program row and keeps the results as an
 * ordered list that the programs grid matches by ModCRC. GetFiles recurses and hands each path to
 * FileListAddItem, which builds an entry and passes it to insert, the step that keeps the order.
 * The test steps folder and the ModCrc function must be set before a rebuild for it to take them
 * into account. Inserting and deleting shift positions, so an index or reference taken before
 * either is stale.
 */
#include "SequenceFileList.h"

#include "Database.h"
#include "KivError.h"
#include "ReplyParsing.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The folder of a path (before its last separator), read in place.
QStringView folderOf(const QString& path)
{
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QStringView() : QStringView(path).left(cut);
}

// A stored number text ("." as decimal sign) in the pattern, "." again.
QString numberText(const Recordset& rs, const QString& field, const QString& pattern)
{
    return FormatInvariant(rs.text(field), pattern);
}

} // namespace

SequenceFileList::SequenceFileList(ModCrc modCrc) : mModCrc(std::move(modCrc)) {}

void SequenceFileList::RebuildFileList(const QString& root)
{
    mFileList.clear();
    GetFiles(root);
}

bool SequenceFileList::GetFiles(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    // An unset folder needs its own check: inFolder would then look for a leading "/", which
    // absolute Unix paths have, and the scan would find nothing.
    if (!mTestSteps.isEmpty() && inFolder(clean, mTestSteps))
        return false;
    const QDir dir(clean);
    if (!dir.exists() || !dir.isReadable())
        return false;
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // The last four characters must contain ".fm" in lower case: "a.fm1" passes, "a.fm12" and
    // "a.FM1" do not.
    for (const QString& f : files)
        if (f.right(4).contains(QLatin1String(".fm")))
            FileListAddItem(dir.filePath(f));
    const QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& sub : folders)
        GetFiles(dir.filePath(sub));
    return true;
}

int SequenceFileList::FileListAddItem(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return -1;
    try {
        Database db = Database::open(path, Database::ReadOnly);
        if (!db.tableExists(QStringLiteral("Program")))
            return -1;
        Recordset rs = db.openTable(QStringLiteral("Program"));
        return FileListAddItem(path, db, rs);
    } catch (const KivError&) {
        return -1;
    }
}

int SequenceFileList::FileListAddItem(const QString& path, Database& db, const Recordset& rs)
{
    // The entry is filled in full before insert sees it, so a read that throws KivError adds
    // nothing.
    SequenceFileEntry e;
    try {
        if (rs.eof() || rs.bof())
            return -1;
        const qint16 crc = rs.toInteger16(QStringLiteral("CRC"));
        e.Comments = rs.textOr(QStringLiteral("Comments")).trimmed();
        e.Form = rs.toInteger16(QStringLiteral("FORM"));
        const QString zero1 = QStringLiteral("0.0");
        if (e.Form == 1 || e.Form == 2) {
            e.Volts = numberText(rs, QStringLiteral("VOLT1"), zero1);
        } else if (e.Form == 3) {
            e.Volts = numberText(rs, QStringLiteral("VOLT1"), zero1) + QStringLiteral(", ")
                      + numberText(rs, QStringLiteral("VOLT2"), zero1) + QStringLiteral(", ")
                      + numberText(rs, QStringLiteral("VOLT3"), zero1);
        }
        e.Coupling = rs.text(QStringLiteral("COUPL"));
        e.Freq = numberText(rs, QStringLiteral("FREQ"), zero1);
        e.NumSegs = rs.toInteger16(QStringLiteral("Number of Segments"));
        if (e.NumSegs > 0) {
            Recordset seg = db.openRecordset(Query(QStringLiteral("Segment")).orderBy(QStringLiteral("SEG")));
            // Only the first segment in SEG order decides: a TSEG of 0 there marks the sequence as
            // not time based, and a file without segments stays time based.
            if (!seg.eof() && seg.toDouble(QStringLiteral("TSEG")) == 0)
                e.TimeBased = false;
        }
        // Without a ModCrc function the file's own CRC serves as ModCRC.
        qint16 mod = crc;
        if (mModCrc)
            mod = mModCrc(crc, rs);
        e.ModCRC = mod;
    } catch (const KivError&) {
        return -1;
    }
    e.FileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    e.FilePath = path;
    return insert(std::move(e));
}

int SequenceFileList::insert(SequenceFileEntry entry)
{
    // This view looks into entry's own path, so entry is moved only after both loops. The first
    // loop passes the folders that sort earlier, the second the names up to and including an equal
    // one: "b.fm1" goes between "a.fm1" and "c.fm1".
    const QStringView folder = folderOf(entry.FilePath);
    size_t k = 0;
    while (k < mFileList.size()
           && folderOf(mFileList[k].FilePath).compare(folder, Qt::CaseInsensitive) < 0)
        ++k;
    while (k < mFileList.size() && folderOf(mFileList[k].FilePath) == folder
           && mFileList[k].FileName.compare(entry.FileName, Qt::CaseInsensitive) <= 0)
        ++k;
    mFileList.insert(mFileList.begin() + qsizetype(k), std::move(entry));
    return int(k);
}

int SequenceFileList::FileListDeleteItem(const QString& path)
{
    // A file's own entry by its exact path; a folder's entries by the
    // folder followed by a separator, so "Test" leaves "Testing" alone.
    const QString clean = QDir::cleanPath(path);
    const QString below = clean + QLatin1Char('/');
    int lowest = -1;
    // Going backwards, an erase shifts only entries already visited, and the last index stored is
    // the lowest.
    for (int i = int(mFileList.size()) - 1; i >= 0; --i) {
        const QString& p = mFileList[size_t(i)].FilePath;
        if (p == clean || p.startsWith(below)) {
            mFileList.erase(mFileList.begin() + i);
            lowest = i;
        }
    }
    return lowest;
}

int SequenceFileList::LinkFileToProgram(const QString& path, int prog, qint16 crc)
{
    int form = 0;
    // Entries with another CRC keep their link even when it is to prog. With no match the returned
    // 0 makes the browser draw the program's row as an empty slot.
    for (SequenceFileEntry& e : mFileList) {
        if (e.ModCRC != crc)
            continue;
        form = e.Form;
        if (e.FilePath == path)
            e.LinkedProgram = prog;
        else if (e.LinkedProgram == prog)
            e.LinkedProgram = -1;
    }
    return form;
}

bool SequenceFileList::inFolder(const QString& path, const QString& folder)
{
    const QString p = QDir::cleanPath(path);
    const QString f = QDir::cleanPath(folder);
    return p == f || p.startsWith(f + QLatin1Char('/'));
}

int SequenceFileList::indexOf(const QString& path) const
{
    for (size_t i = 0; i < mFileList.size(); ++i)
        if (mFileList[i].FilePath == path)
            return int(i);
    return -1;
}
