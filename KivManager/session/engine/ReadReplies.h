#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// Pure helpers of the settings read: they turn controller replies into the
// rows the read steps store. They talk to no controller and no database, so
// the odd cases (a number cut between two chunks, a short block) are tested
// here directly.

// ---- identity and catalog --------------------------------------------------

// The controller's identity from its "*IDN?" reply: commas and control
// characters as blanks, trimmed. A device that is not a Kiv controller is
// refused with a bad-data error of that source.
QString ControllerIdentityText(const QString& idnReply, const QString& source);

// The program numbers of a ":PROG:CAT?" reply ("1,5,12"), each 0 to 100;
// anything else raises a bad-data error (source "ReadCatalog").
QList<int> ParseProgramCatalog(const QString& reply);

// ---- waveforms -------------------------------------------------------------

// Collects the 1024 samples of a ":PROG:DEF?" waveform reply as it arrives in
// chunks. Every chunk is appended to what is left of the ones before, so a
// number cut between two chunks (even in the very first one) reads whole.
// Values are read strictly with "." as decimal sign.
class WaveformReplyReader {
public:
    static constexpr int kSamples = 1024;

    enum class State {
        NeedMore,   // wants the next chunk
        Complete,   // 1024 values taken (the rest of the reply is not needed)
        Absent,     // the controller answered "-18000": no such waveform
        Ended,      // the reply ended before 1024 values
    };

    // Adds one chunk. morePending tells whether the link still holds more of
    // the reply (a read that stopped at the byte count); without it the chunk
    // is the end of the reply. Throws KivError (-123) on a value that is not
    // a number.
    State feed(const QString& chunk, bool morePending);

    State state() const { return mState; }
    int count() const { return int(mValues.size()); }
    const QVector<float>& values() const { return mValues; }

private:
    void takeValues(bool replyEnded);
    void take(const QString& text);

    QString mBuffer;
    QVector<float> mValues;
    State mState = State::NeedMore;
};

// ---- programs and segments ---------------------------------------------------

// The value of one key of a "key,value,key,value" program definition, by
// whole key (any letter case); nullopt when the key is missing.
std::optional<QString> DefinitionValue(const QString& definition, const QString& key);

// Cuts the segment texts out of a block reply: from its first "FSEG" on, each
// segment runs up to the comma in front of the next "FSEG" key. At most
// `count` segments are returned; fewer when the reply holds fewer.
QStringList SplitSegmentBlock(const QString& reply, int count);

// ---- calibration ------------------------------------------------------------

// The twelve row names of the small family's table kFactors and the ten of
// the other models.
const QStringList& SmallFamilyKFactorNames();
const QStringList& LargeFamilyKFactorNames();

// Rows 0-based of the five factors that form 1 carries with the modification
// M7160: Vint A, Vext A, I A, I B, Vosc A.
const QVector<int>& M7160FormOneRows();

// The thirteen possible field names of table ProgZo, in order.
const QStringList& ProgZoFieldNames();

// The fields and values of the ProgZo row for the values of an ":IMPED:CAL?"
// reply: six values give nine fields with the ratios 1.5000, 2.0000 and
// 2.5000; any other count (1..13) gives that many fields in list order.
// Throws KivError (-123) for no values or more than thirteen.
void ProgZoRow(const QStringList& values, QStringList& fields, QStringList& row);
