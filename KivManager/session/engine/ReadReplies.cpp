/*
 * Turns the text of controller replies into checked values and rows. Most helpers work on a whole
 * reply in one call and throw a bad-data error on content they refuse. The waveform reader instead
 * keeps state between calls: feed() adds a chunk to the buffer, takeValues() cuts it at commas and
 * control characters, and take() converts each piece. The calibration name lists are matched to
 * values by position, so their order matters.
 */
#include "ReadReplies.h"

#include "KivError.h"
#include "NumberText.h"
#include "ReplyParsing.h"

QString ControllerIdentityText(const QString& idnReply, const QString& source)
{
    QString idn = idnReply;
    // Each such character becomes one blank, so "A,B" reads "A B", and a CR LF at the end is then
    // trimmed away.
    for (QChar& c : idn)
        if (c == u',' || c.unicode() < 32)
            c = u' ';
    idn = idn.trimmed();
    if (!idn.contains(QLatin1String("HLXC KIV"), Qt::CaseInsensitive))
        throw KivError(KivErr::BadData, source, QStringLiteral("This device is not a Calverra controller (%1).").arg(idn));
    return idn;
}

QList<int> ParseProgramCatalog(const QString& reply)
{
    QList<int> programs;
    int pos = 1;
    for (;;) {
        const QString f = NextCommaField(reply, pos);
        // The first empty field ends the list; nothing behind it is looked at.
        if (f.isEmpty())
            break;
        bool ok = false;
        const int n = f.toInt(&ok);
        if (!ok || n < 0 || n > 100)
            throw KivError(KivErr::BadData, QStringLiteral("ReadCatalog"),
                           QStringLiteral("The program catalog holds an invalid program number (\"%1\").")
                               .arg(f.left(40)));
        programs << n;
    }
    return programs;
}

namespace {

bool isControl(QChar c) { return c.unicode() < 32; }

// Index of the first control character, -1 when there is none.
qsizetype firstControl(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i)
        if (isControl(s[i]))
            return i;
    return -1;
}

// Drops blanks and control characters at the front.
void trimFront(QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && (s[i] == u' ' || isControl(s[i])))
        ++i;
    if (i)
        s.remove(0, i);
}

} // namespace

// ---- waveforms -------------------------------------------------------------

WaveformReplyReader::State WaveformReplyReader::feed(const QString& chunk, bool morePending)
{
    // A finished state is final: later chunks are ignored until a new reader is used.
    if (mState != State::NeedMore)
        return mState;
    mBuffer += chunk;
    if (mValues.isEmpty()) {
        // Repeated for each chunk until a value is taken, since the first chunks may hold nothing
        // but blanks.
        trimFront(mBuffer);
        // Only the whole reply can mean an absent waveform. While more is pending, "-18000" may be
        // the start of a longer text, and in "-18000,0.5" it is an ordinary value.
        if (!morePending && ScrubControlChars(mBuffer) == QLatin1String("-18000")) {
            mBuffer.clear();
            return mState = State::Absent;
        }
    }
    // With more pending, "0.1,0." gives 0.1 and keeps "0." in the buffer; the next chunk "25,"
    // completes it to 0.25.
    takeValues(!morePending);
    // The count is tested before the end of the reply, so a reply that ends exactly with value
    // 1024 is Complete, not Ended.
    if (mValues.size() >= kSamples)
        mState = State::Complete;
    else if (!morePending)
        mState = State::Ended;
    return mState;
}

void WaveformReplyReader::takeValues(bool replyEnded)
{
    while (mValues.size() < kSamples) {
        const qsizetype comma = mBuffer.indexOf(u',');
        if (comma >= 0) {
            take(mBuffer.left(comma));
            mBuffer.remove(0, comma + 1);
            continue;
        }
        const qsizetype ctl = firstControl(mBuffer);
        // Without a comma left, a control character also closes a number: "0.5" and a line feed
        // give 0.5 even while more is pending.
        if (ctl >= 0) {
            const QString text = mBuffer.left(ctl);
            mBuffer.remove(0, ctl);
            // This removes the control character itself, so each pass shortens the buffer and the
            // loop comes to an end.
            trimFront(mBuffer);
            if (!ScrubControlChars(text).isEmpty())
                take(text);
            continue;
        }
        // Text without a separator behind it may be half a number, so it is taken only when the
        // reply has ended.
        if (replyEnded && !ScrubControlChars(mBuffer).isEmpty()) {
            take(mBuffer);
            mBuffer.clear();
        }
        break;
    }
}

void WaveformReplyReader::take(const QString& text)
{
    const QString clean = ScrubControlChars(text);
    const auto v = KivText::parseInvariantSingle(clean);
    // The message counts values from 1, hence the size plus one.
    if (!v)
        throw KivError(KivErr::BadData, QStringLiteral("SaveWaveform"),
                       QStringLiteral("Waveform value %1 is not a number (\"%2\").")
                           .arg(mValues.size() + 1)
                           .arg(clean.left(40)));
    mValues.append(*v);
}

// ---- programs and segments ---------------------------------------------------

std::optional<QString> DefinitionValue(const QString& definition, const QString& key)
{
    return FindListValueExact(definition, key);
}

QStringList SplitSegmentBlock(const QString& reply, int count)
{
    QStringList out;
    const qsizetype first = reply.indexOf(QLatin1String("FSEG"));
    if (first < 0)
        return out;
    QString rest = reply.mid(first);
    while (out.size() < count && !rest.isEmpty()) {
        // The rest begins with its own "FSEG", so the next key is sought with its comma.
        // "FSEG,1,2,FSEG,3" is cut at index 8 into "FSEG,1,2" and "FSEG,3". The last segment takes
        // all the remaining text.
        const qsizetype next = rest.indexOf(QLatin1String(",FSEG"), 1);
        if (next < 0) {
            out.append(rest);
            rest.clear();
        } else {
            out.append(rest.left(next));
            rest.remove(0, next + 1);
        }
    }
    return out;
}

// ---- calibration ------------------------------------------------------------

const QStringList& SmallFamilyKFactorNames()
{
    static const QStringList names{
        QStringLiteral("Vint A"), QStringLiteral("Vint B"), QStringLiteral("Vint C"),
        QStringLiteral("Vext A"), QStringLiteral("Vext B"), QStringLiteral("Vext C"),
        QStringLiteral("I A"),    QStringLiteral("I B"),    QStringLiteral("I C"),
        QStringLiteral("Vosc A"), QStringLiteral("Vosc B"), QStringLiteral("Vosc C")};
    return names;
}

const QStringList& LargeFamilyKFactorNames()
{
    static const QStringList names{
        QStringLiteral("Vint A"), QStringLiteral("Vint B"), QStringLiteral("Vint C"),
        QStringLiteral("Vext A"), QStringLiteral("Vext B"), QStringLiteral("Vext C"),
        QStringLiteral("I A"),    QStringLiteral("I B"),    QStringLiteral("I C"),
        QStringLiteral("I 1")};
    return names;
}

const QVector<int>& M7160FormOneRows()
{
    // These rows index the small family's names; in the large family's list row 9 is "I 1", not
    // "Vosc A".
    static const QVector<int> rows{0, 3, 6, 7, 9};
    return rows;
}

const QStringList& ProgZoFieldNames()
{
    // Three direct values come first, then pairs of ratio and value, so a shorter reply uses the
    // front of the list.
    static const QStringList names{
        QStringLiteral("Direct Form 1"), QStringLiteral("Direct Form 2"), QStringLiteral("Direct Form 3"),
        QStringLiteral("Xfmr Ratio 1"),  QStringLiteral("Xfmr 1"),
        QStringLiteral("Xfmr Ratio 2"),  QStringLiteral("Xfmr 2"),
        QStringLiteral("Xfmr Ratio 3"),  QStringLiteral("Xfmr 3"),
        QStringLiteral("Xfmr Ratio 4"),  QStringLiteral("Xfmr 4"),
        QStringLiteral("Xfmr Ratio 5"),  QStringLiteral("Xfmr 5")};
    return names;
}

void ProgZoRow(const QStringList& values, QStringList& fields, QStringList& row)
{
    const QStringList& names = ProgZoFieldNames();
    // Both counts are checked before anything is assigned, so on an error `fields` and `row` keep
    // what they held.
    if (values.isEmpty())
        throw KivError(KivErr::BadData, QStringLiteral("SaveProgZoCal"),
                       QStringLiteral("The controller returned no impedance calibration values."));
    if (values.size() > names.size())
        throw KivError(KivErr::BadData, QStringLiteral("SaveProgZoCal"),
                       QStringLiteral("The controller returned %1 impedance calibration values (at most %2 expected).")
                           .arg(values.size())
                           .arg(names.size()));
    // Six values are three direct ones and three transformer values without their ratios. The
    // ratios are put in front, so the fourth value lands under "Xfmr 1" and the row fills nine
    // fields, up to "Xfmr 3".
    if (values.size() == 6) {
        fields = names.mid(0, 9);
        row = QStringList{values[0], values[1], values[2],
                          QStringLiteral("1.5000"), values[3],
                          QStringLiteral("2.0000"), values[4],
                          QStringLiteral("2.5000"), values[5]};
        return;
    }
    fields = names.mid(0, values.size());
    row = values;
}
