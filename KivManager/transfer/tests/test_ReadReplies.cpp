/*
 * Checks the parsing of controller replies on plain strings, without a controller or a database.
 * The waveform tests feed a WaveformReplyReader piece by piece and follow its state from NeedMore
 * to Complete, Ended or Absent, or to a KivError for text that is not a number. The reader keeps
 * an unfinished number between calls, so the flag that tells whether more is pending decides when
 * the last value counts. The other tests cover splitting a program definition into segments,
 * looking up a value by its key, and naming the ProgZo values.
 */
#include "KivError.h"
#include "ReadReplies.h"

#include <gtest/gtest.h>

namespace {

// "v0,v1,...": n values 0.00, 1.00, ... as the controller writes them.
QString waveformText(int n, const QString& end = QStringLiteral("\r\n"))
{
    QStringList v;
    // The values run from -100 to 99 and start over after 200 steps: index 0 gives -100.00, index
    // 150 gives 50.00 and index 1023 gives 23 - 100 = -77.00.
    for (int i = 0; i < n; ++i)
        v.append(QString::number(i % 200 - 100) + QStringLiteral(".00"));
    return v.join(u',') + end;
}

// Feeds a reply in pieces of `size` characters, with "more pending" on all
// but the last piece.
WaveformReplyReader::State feedInPieces(WaveformReplyReader& r, const QString& reply, int size)
{
    WaveformReplyReader::State st = r.state();
    // Feeding stops at the first state other than NeedMore. With 10 characters in pieces of 3, the
    // pieces at 0, 3 and 6 are flagged as pending and the one at 9 is not.
    for (int at = 0; at < reply.size() && st == WaveformReplyReader::State::NeedMore; at += size)
        st = r.feed(reply.mid(at, size), at + size < reply.size());
    return st;
}

} // namespace

TEST(WaveformReplyReader, ReadsAFullReplyInChunksOfAnySize)
{
    const QString reply = waveformText(1024);
    // Size 1 cuts inside every number, while 20000 exceeds the whole reply and delivers it in one
    // call with nothing pending.
    for (int size : {1, 3, 7, 200, 20000}) {
        WaveformReplyReader r;
        EXPECT_EQ(feedInPieces(r, reply, size), WaveformReplyReader::State::Complete) << size;
        ASSERT_EQ(r.count(), 1024);
        EXPECT_FLOAT_EQ(r.values()[0], -100.0f);
        EXPECT_FLOAT_EQ(r.values()[150], 50.0f);
        EXPECT_FLOAT_EQ(r.values()[1023], float(1023 % 200 - 100));
    }
}

TEST(WaveformReplyReader, NumberCutBetweenChunksReadsWhole)
{
    // The cut in the very first chunk, before any value was complete.
    WaveformReplyReader r;
    // Without a comma after it, "0.2" may still grow, so it is held back and not counted; the next
    // piece makes it 0.25.
    EXPECT_EQ(r.feed(QStringLiteral("0.2"), true), WaveformReplyReader::State::NeedMore);
    EXPECT_EQ(r.count(), 0);
    r.feed(QStringLiteral("5,1.00,"), true);
    ASSERT_EQ(r.count(), 2);
    EXPECT_FLOAT_EQ(r.values()[0], 0.25f);
    // And later on.
    r.feed(QStringLiteral("-3"), true);
    r.feed(QStringLiteral("3.5,"), true);
    ASSERT_EQ(r.count(), 3);
    EXPECT_FLOAT_EQ(r.values()[2], -33.5f);
}

TEST(WaveformReplyReader, AbsentWaveform)
{
    WaveformReplyReader a;
    EXPECT_EQ(a.feed(QStringLiteral("-18000\r\n"), false), WaveformReplyReader::State::Absent);
    WaveformReplyReader b;
    // The marker may be cut as well: "-180" must not be taken for a value before "00" completes
    // it.
    EXPECT_EQ(b.feed(QStringLiteral("-180"), true), WaveformReplyReader::State::NeedMore);
    EXPECT_EQ(b.feed(QStringLiteral("00\n"), false), WaveformReplyReader::State::Absent);
    EXPECT_EQ(b.count(), 0);
}

TEST(WaveformReplyReader, ShortReplyEndsWithItsCount)
{
    WaveformReplyReader r;
    EXPECT_EQ(feedInPieces(r, waveformText(1000), 200), WaveformReplyReader::State::Ended);
    EXPECT_EQ(r.count(), 1000);
    WaveformReplyReader noTerminator;
    // Without a line end, the cleared pending flag is what completes the tenth value.
    EXPECT_EQ(feedInPieces(noTerminator, waveformText(10, QString()), 200), WaveformReplyReader::State::Ended);
    EXPECT_EQ(noTerminator.count(), 10);
}

TEST(WaveformReplyReader, ExtraValuesAreIgnored)
{
    WaveformReplyReader r;
    EXPECT_EQ(feedInPieces(r, waveformText(1030), 200), WaveformReplyReader::State::Complete);
    EXPECT_EQ(r.count(), 1024);
}

TEST(WaveformReplyReader, GarbageIsRefusedNotReadAsZero)
{
    // A word, an empty field and a wrong separator: the last text splits at its comma into "1" and
    // "00;2", and the second part is no number.
    for (const QString& bad : {QStringLiteral("1.00,abc,3.00\n"), QStringLiteral("1.00,,3.00\n"),
                               QStringLiteral("1,00;2\n")}) {
        WaveformReplyReader r;
        EXPECT_THROW(r.feed(bad, false), KivError) << bad.toStdString();
    }
}

TEST(SegmentBlocks, SplitAtEachFsegKey)
{
    const QString reply = QStringLiteral(
        "FORM,3,FREQ,60,NSEGS,45,FSEG,60,VSEG1,1,WFSEG1,1,TSEG,0.5,"
        "FSEG,50,VSEG1,2,WFSEG1,2,TSEG,1,FSEG,40,VSEG1,3,WFSEG1,3,TSEG,2,LAST");
    // What precedes the first FSEG is dropped, and the announced 45 plays no part: three keys give
    // three blocks. The second argument caps the number of blocks, and LAST stays with its
    // segment.
    const QStringList all = SplitSegmentBlock(reply, 20);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0], QStringLiteral("FSEG,60,VSEG1,1,WFSEG1,1,TSEG,0.5"));
    EXPECT_EQ(all[1], QStringLiteral("FSEG,50,VSEG1,2,WFSEG1,2,TSEG,1"));
    EXPECT_EQ(all[2], QStringLiteral("FSEG,40,VSEG1,3,WFSEG1,3,TSEG,2,LAST"));
    EXPECT_EQ(SplitSegmentBlock(reply, 2).size(), 2);
    EXPECT_TRUE(SplitSegmentBlock(QStringLiteral("FORM,3,NSEGS,0"), 20).isEmpty());
}

TEST(Definitions, ValuesByWholeKey)
{
    const QString def = QStringLiteral("Program,0,WAVEFORM1,2,FORM,3,FREQ,0,CURR:LIM,10");
    // WAVEFORM1 stands earlier in the text and contains "FORM", so a plain substring search would
    // stop at the wrong place. Case does not matter, as "freq" shows.
    EXPECT_EQ(DefinitionValue(def, QStringLiteral("FORM")).value(), QStringLiteral("3"));
    EXPECT_EQ(DefinitionValue(def, QStringLiteral("freq")).value(), QStringLiteral("0"));
    EXPECT_EQ(DefinitionValue(def, QStringLiteral("CURR:LIM")).value(), QStringLiteral("10"));
    EXPECT_FALSE(DefinitionValue(def, QStringLiteral("FSEG")).has_value());
}

TEST(ProgZo, RowFromReplyValues)
{
    QStringList fields, row;
    // A reply of six values carries no ratios; 1.5000, 2.0000 and 2.5000 are put in ahead of d, e
    // and f.
    ProgZoRow({"a", "b", "c", "d", "e", "f"}, fields, row);
    EXPECT_EQ(fields, QStringList({"Direct Form 1", "Direct Form 2", "Direct Form 3", "Xfmr Ratio 1", "Xfmr 1",
                                   "Xfmr Ratio 2", "Xfmr 2", "Xfmr Ratio 3", "Xfmr 3"}));
    EXPECT_EQ(row, QStringList({"a", "b", "c", "1.5000", "d", "2.0000", "e", "2.5000", "f"}));

    QStringList nine;
    for (int i = 1; i <= 9; ++i)
        nine << QString::number(i);
    // Nine values already include the ratios and pass through unchanged. The lists are reused, so
    // old contents must be replaced, not added to.
    ProgZoRow(nine, fields, row);
    EXPECT_EQ(fields.size(), 9);
    EXPECT_EQ(fields[3], QStringLiteral("Xfmr Ratio 1"));
    EXPECT_EQ(row, nine);

    QStringList thirteen = nine;
    thirteen << "10" << "11" << "12" << "13";
    // Thirteen is three direct values plus five pairs of ratio and value; one more, or none at
    // all, is refused.
    ProgZoRow(thirteen, fields, row);
    EXPECT_EQ(fields.last(), QStringLiteral("Xfmr 5"));

    EXPECT_THROW(ProgZoRow({}, fields, row), KivError);
    EXPECT_THROW(ProgZoRow(thirteen + QStringList{"14"}, fields, row), KivError);
}
