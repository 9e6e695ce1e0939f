#include "WaveformCheck.h"

#include "KivError.h"
#include "ReplyParsing.h"
#include "WaveformRefStore.h"

#include <QRegularExpression>

std::vector<std::optional<qint16>> ParseWaveformCrcs(const QString& reply, int count)
{
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]{1,6}$"));
    std::vector<std::optional<qint16>> out;
    const int fields = reply.trimmed().isEmpty() ? 0 : int(reply.count(QLatin1Char(',')) + 1);
    if (fields < count)
        throw KivError(KivErr::StatusAfterRead, QStringLiteral("Waveform Check"),
                       QStringLiteral("The controller reported checksums for %1 of its %2 waveforms "
                                      "(\":PROG:WFCRC?\" answered \"%3\").")
                           .arg(fields)
                           .arg(count)
                           .arg(reply.trimmed().left(80)));
    int pos = 1;
    for (int i = 0; i < count; ++i) {
        const QString field = NextCommaField(reply, pos);
        std::optional<qint16> crc;
        if (wholeNumber.match(field).hasMatch()) {
            const int v = field.toInt();
            if (v >= -32768 && v <= 32767)
                crc = qint16(v);
        }
        out.push_back(crc);
    }
    return out;
}

int RunWaveformCheck(Database& ref, const std::vector<std::optional<qint16>>& crcs, WaveformCheckHost& host)
{
    const int count = int(crcs.size());
    int read = 0;
    for (int n = 1; n <= count; ++n) {
        std::optional<std::vector<float>> samples;
        std::optional<Recordset> record;
        if (crcs[n - 1]) {
            record = WaveformRefStore::findByCrc(ref, *crcs[n - 1]);
            if (record)
                samples = WaveformRefStore::samples(ref, record->toInteger16(QStringLiteral("Number")));
        }
        if (samples) {
            host.storeInCache(n, *samples);
            host.checking(n * 100 / count);
            host.showFromReference(n, ref, *record);
        } else {
            host.readFromController(n);
            ++read;
        }
    }
    return read;
}
