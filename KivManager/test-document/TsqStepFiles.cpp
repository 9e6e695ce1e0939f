// The step output sequence files: one file per Steady State and Transient
// step in Output Sequences/Test Steps, named after the sequence and the step.

#include "TestSequenceDocument.h"

#include "AppInfo.h"
#include "KivError.h"
#include "NumberText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool isProgramStep(const TestStepRecord& s)
{
    return s.isType(TestStepType::SteadyState) || s.isType(TestStepType::Transient);
}

// The files of one step among the folder's names: "<title> Step <n>.fm"
// and one more character (the form), compared literally.
QStringList stepFiles(const QString& folder, const QStringList& names, const QString& stem)
{
    // With the stem "Run Step 1.fm" the name "Run Step 1.fm3" matches. "Run Step 12.fm3" does not,
    // since the stem wants ".fm" right after the 1, so step 1 does not claim the files of step 12.
    QStringList out;
    const QDir dir(folder);
    for (const QString& name : names)
        if (name.size() == stem.size() + 1 && name.startsWith(stem))
            out.append(dir.filePath(name));
    return out;
}

// Hidden and system files are listed as well, so a step file with such an attribute is still
// found.
QStringList listFolder(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

QString TestSequenceDocument::stepSequenceFolder()
{
    return QDir(AppInfo::programFolder()).filePath(QStringLiteral("Output Sequences/Test Steps"));
}

// The number in the name is the step's own, but the form comes from its base step, so a Transient
// step uses the form of its Steady State step. For the third step of "Run" with form 3 the name is
// "Run Step 3.fm3". The result is empty if the step or its base is out of range; a form that is no
// number throws.
QString TestSequenceDocument::stepSequenceFile(int i) const
{
    if (i < 0 || i >= mSteps.size())
        return QString();
    const int base = mSteps[i].BaseStep;
    if (base < 0 || base >= mSteps.size())
        return QString();
    const auto form = KivText::parseInvariant(KivText::trimBlanks(mSteps[base].Form));
    const auto f = form ? KivText::toInt16(KivText::roundHalfEven(*form)) : std::nullopt;
    if (!f)
        throw KivError(DbErr::TypeMismatch, QStringLiteral("CheckStepSequenceFiles"),
                       QStringLiteral("Form \"%1\" of step %2 is not a number.").arg(mSteps[base].Form).arg(base + 1));
    return QDir(stepSequenceFolder())
        .filePath(QStringLiteral("%1 Step %2.fm%3").arg(mFileTitle).arg(i + 1).arg(*f));
}

// The way back from a file name to a step index, or -1. It goes by the digits before the last
// ".fm": "Run Step 12.fm3" gives 12 and so index 11. The step must exist and be of a type that has
// a file.
int TestSequenceDocument::OutputSeqPathToStep(const QString& path) const
{
    if (!mScratchDb.isOpen())
        return -1;
    const qsizetype p = path.lastIndexOf(QStringLiteral(".fm"));
    if (p <= 0)
        return -1;
    qsizetype b = p;
    // isDigit also accepts digits of other scripts, so the test for codes below 128 limits the
    // number to 0 to 9.
    while (b > 0 && path[b - 1].isDigit() && path[b - 1].unicode() < 128)
        --b;
    if (b == p || b == 0)
        return -1;
    const auto v = KivText::parseInvariant(QStringView(path).mid(b, p - b));
    // A number too large for 16 bits gives no value and so -1; "0" becomes -1 here and is refused
    // by the next test.
    const auto n = v ? KivText::toInt16(*v - 1) : std::nullopt;
    if (!n || *n < 0 || *n >= mSteps.size())
        return -1;
    return isProgramStep(mSteps[*n]) ? *n : -1;
}

// Returns the step's type, or -1 if the path belongs to no step, in which case crc and comment are
// left untouched.
int TestSequenceDocument::GetBrowserInfo(const QString& path, qint16& crc, QString& comment) const
{
    const int i = OutputSeqPathToStep(path);
    if (i < 0)
        return -1;
    const TestStepRecord& s = mSteps[i];
    crc = s.ModCrc;
    if (!s.isType(TestStepType::Transient)) {
        comment = s.Comment;
    } else {
        // The text names the Steady State step as the user counts it: BaseStep 0 reads "Transient
        // of Step 1".
        comment = QStringLiteral("Transient of Step %1").arg(s.BaseStep + 1);
        if (!s.Comment.isEmpty())
            comment += QStringLiteral(" - ") + s.Comment;
    }
    return s.Type;
}

// Lists the folder once for a run of CheckStepSequenceFiles calls. The first batch owns the list;
// one made while it lives uses the same list and leaves it in place when it ends.
TestSequenceDocument::StepFileBatch::StepFileBatch(TestSequenceDocument& doc) : mDoc(doc)
{
    if (!mDoc.mStepFolderNames) {
        mDoc.mStepFolderNames = listFolder(stepSequenceFolder());
        mOwner = true;
    }
}

TestSequenceDocument::StepFileBatch::~StepFileBatch()
{
    // Without this, later calls would trust names that other programs may have changed since.
    if (mOwner)
        mDoc.mStepFolderNames.reset();
}

QStringList TestSequenceDocument::stepFolderNames() const
{
    return mStepFolderNames ? *mStepFolderNames : listFolder(stepSequenceFolder());
}

// Makes sure that the step has its file and that the steps skipped since the previous one have
// none. Returns the step, to be passed as previous in the next call, or 0 for a negative step.
// While a batch is alive its name list must follow each file made or removed here.
int TestSequenceDocument::CheckStepSequenceFiles(int step, int previous)
{
    if (step < 0)
        return 0;
    const QString folder = stepSequenceFolder();
    const QString base = mFileTitle + QStringLiteral(" Step ");
    // With previous 0 and step 3 the files numbered 2 and 3 go, as those steps have no file of
    // their own. A previous of -1 skips this.
    if (previous >= 0 && step > previous + 1)
        for (int k = previous + 1; k < step; ++k)
            for (const QString& f :
                 stepFiles(folder, stepFolderNames(), base + QString::number(k + 1) + QStringLiteral(".fm"))) {
                if (!QFile::remove(f))
                    throw KivError(DbErr::FileError, QStringLiteral("CheckStepSequenceFiles"),
                                   QStringLiteral("Cannot delete \"%1\".").arg(f));
                if (mStepFolderNames)
                    mStepFolderNames->removeAll(QFileInfo(f).fileName());
            }
    if (step < mSteps.size()) {
        const QString file = stepSequenceFile(step);
        const QString name = QFileInfo(file).fileName();
        const bool exists = mStepFolderNames ? mStepFolderNames->contains(name) : QFileInfo::exists(file);
        // An existing file of the right form is left alone. Otherwise files of this step with
        // another form are removed first, so that one step does not show up under two forms.
        if (!file.isEmpty() && !exists) {
            for (const QString& f :
                 stepFiles(folder, stepFolderNames(), base + QString::number(step + 1) + QStringLiteral(".fm"))) {
                QFile::remove(f);
                if (mStepFolderNames)
                    mStepFolderNames->removeAll(QFileInfo(f).fileName());
            }
            QDir().mkpath(folder);
            // The file is created empty and closed again when it goes out of scope; its name is
            // what leads back to the step.
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly))
                throw KivError(DbErr::FileError, QStringLiteral("CheckStepSequenceFiles"),
                               QStringLiteral("Cannot create \"%1\": %2").arg(file, out.errorString()));
            if (mStepFolderNames)
                mStepFolderNames->append(name);
        }
    }
    return step;
}

// Does nothing when the host has no browser. Otherwise the browser's entries go first and then the
// files in the folder, whatever sequence they are named after; subfolders are not entered.
void TestSequenceDocument::DeleteStepSequenceFiles()
{
    if (!host().hasBrowser())
        return;
    const QString folder = stepSequenceFolder();
    host().fileListDeleteItem(folder + u'/');
    host().refreshProgramRows();
    QDir dir(folder);
    if (!dir.exists())
        return;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
}

// Must run again whenever steps are added, removed, moved or change type, since BaseStep is an
// index into the list. A step of another type gets -1 but does not break the link: Steady State,
// other, Transient gives 0, -1, 0.
void TestSequenceDocument::RefreshStepLinks()
{
    // Lives to the end of the method, so the folder is read once and not for each step.
    const StepFileBatch batch(*this);
    int lastSteady = -1;
    int previous = -1;
    for (int i = 0; i < mSteps.size(); ++i) {
        TestStepRecord& s = mSteps[i];
        if (s.isType(TestStepType::SteadyState))
            lastSteady = i;
        if (s.isType(TestStepType::SteadyState))
            s.BaseStep = qint16(i);
        else if (s.isType(TestStepType::Transient))
            s.BaseStep = qint16(lastSteady);
        else
            s.BaseStep = -1;
        // A Transient step with no Steady State step before it has -1 here, so it gets neither a
        // CRC nor a file.
        if (isProgramStep(s) && s.BaseStep >= 0) {
            // The base step comes earlier in the list, so its CRC is in place by now.
            if (s.isType(TestStepType::Transient))
                s.ModCrc = mSteps[s.BaseStep].ModCrc;
            previous = CheckStepSequenceFiles(i, previous);
        }
    }
}
