#include "StudioStandIns.h"

#include "StudioAdjust.h"
#include "StudioVoltageChecks.h"
#include "WaveformRefStore.h"
#include "Database.h"
#include "ProgramCrc.h"
#include "frmAdjust.h"
#include "frmKivStudio.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <span>

namespace {
StudioWindowFactories& registered()
{
    static StudioWindowFactories f;
    return f;
}

class MinimalTestPlan : public StudioTestPlan {
public:
    QWidget* window() override { return nullptr; }
    void Form_QueryUnload(bool*, int) override {}
};

class MinimalTestSequence : public StudioTestSequence {
public:
    QWidget* window() override { return nullptr; }
    void Form_QueryUnload(bool*, int) override {}
};

} // namespace

StudioWindowFactories StudioWindows()
{
    StudioWindowFactories f = registered();
    if (!f.browser)
        f.browser = [](frmKivStudio*) { return std::make_unique<MinimalBrowser>(); };
    if (!f.testPlan)
        f.testPlan = [](frmKivStudio*) { return std::make_unique<MinimalTestPlan>(); };
    if (!f.testSequence)
        f.testSequence = [](frmKivStudio*) { return std::make_unique<MinimalTestSequence>(); };
    if (!f.library)
        f.library = [](frmKivStudio* studio) { return std::make_unique<MinimalLibrary>(studio); };
    if (!f.adjust)
        f.adjust = [](frmKivStudio* studio) { return std::make_unique<StudioAdjust>(studio); };
    return f;
}

void SetStudioWindowFactories(StudioWindowFactories factories)
{
    registered() = std::move(factories);
}

void ExecutingProgramPanel(int prog, QString& text, QString& picture)
{
    if (prog < 0) {
        text = QStringLiteral("Not Executing");
        picture = QStringLiteral("NO_EXEC");
    } else {
        text = prog == 0 ? QStringLiteral("Manual Mode") : QStringLiteral("Program %1").arg(prog);
        picture = QStringLiteral("SS");
    }
}

QByteArray MinimalLibrary::CreatePreview(const std::vector<float>& samples)
{
    QImage img(96, 64, QImage::Format_RGB32);
    img.fill(Qt::white);
    if (!samples.empty()) {
        QPainter p(&img);
        p.setPen(QColor(0, 0, 160));
        QPainterPath path;
        const double n = double(samples.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            const QPointF pt(i * (img.width() - 1) / (n - 1 > 0 ? n - 1 : 1),
                             (img.height() - 1) * (100.0 - samples[i]) / 200.0);
            if (i == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
        p.drawPath(path);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "BMP");
    return bytes;
}

void MinimalLibrary::ReadWaveInfoDB(Database& db, Recordset& rs, int n)
{
    const std::optional<std::vector<float>> samples = WaveformRefStore::samples(db, rs.toInteger16(QStringLiteral("Number")));
    if (samples) {
        float dc = 0, factor = 0;
        CalcWaveRmsFactor(*samples, dc, factor);
        mFactors[n] = factor;
    } else {
        mFactors.erase(n);
    }
    // The record was found by the CRC of the waveform the controller holds.
    const QVariant crc = rs.value(QStringLiteral("CRC"));
    bool ok = false;
    const int value = crc.toInt(&ok);
    if (ok && value >= -32768 && value <= 32767)
        mCrcs[n] = qint16(value);
    else
        mCrcs.erase(n);
    StudioWaveRow& row = mRows[n];
    row.title = rs.text(QStringLiteral("Title"));
    row.source = rs.text(QStringLiteral("Source"));
    row.date = rs.value(QStringLiteral("Date")).toDateTime();
    row.comments = rs.text(QStringLiteral("Comments"));
    row.crc = waveformCrc(n);
    row.preview = rs.toBytes(QStringLiteral("Preview"));
    row.samples = samples.value_or(std::vector<float>());
    if (mOwner)
        mOwner->ShowWaveformItem(n, row.title, row.preview);
}

std::optional<StudioWaveRow> MinimalLibrary::waveRow(int n) const
{
    const auto it = mRows.find(n);
    if (it == mRows.end())
        return std::nullopt;
    return it->second;
}

void MinimalLibrary::clearRowCrc(int n)
{
    const auto it = mRows.find(n);
    if (it != mRows.end())
        it->second.crc.reset();
}

void MinimalLibrary::importWaveform(int n, const StudioWaveRow& w)
{
    if (mOwner)
        mOwner->mFrmWaves_WaveformImported(n, w.title, w.source, w.date, w.comments, w.samples);
}

void MinimalLibrary::saveWaveform(int n, const StudioWaveRow& w)
{
    StudioWaveRow& row = mRows[n];
    row = w;
    row.crc = CalcWaveformCRC(std::span<const float>(w.samples.data(), w.samples.size()));
    row.preview = CreatePreview(w.samples);
    if (mOwner)
        mOwner->mFrmWaves_WaveformSaved(n);
}

void MinimalLibrary::describeWaveform(int n, const QString& title, const QString& comments)
{
    const auto it = mRows.find(n);
    if (it == mRows.end())
        return;
    it->second.title = title;
    it->second.comments = comments;
    const StudioWaveRow& row = it->second;
    const std::optional<qint16> crc = row.crc ? row.crc : waveformCrc(n);
    if (mOwner && crc)
        mOwner->mFrmWaves_WaveformUpdated(n, row.title, row.source, row.date, row.comments, *crc, row.preview,
                                          row.samples);
}

std::optional<qint16> MinimalLibrary::waveformCrc(int n) const
{
    const auto it = mCrcs.find(n);
    if (it == mCrcs.end())
        return std::nullopt;
    return it->second;
}

std::optional<float> MinimalLibrary::rmsFactor(int n) const
{
    const auto it = mFactors.find(n);
    if (it == mFactors.end())
        return std::nullopt;
    return it->second;
}
