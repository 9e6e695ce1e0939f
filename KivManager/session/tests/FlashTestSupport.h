#pragma once

#include "KivError.h"
#include "SessionTestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

// Intel HEX text built independently of the reader under test.
namespace HexText {

inline QByteArray record(int type, int address, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> bytes{std::uint8_t(data.size()), std::uint8_t(address >> 8),
                                    std::uint8_t(address & 0xFF), std::uint8_t(type)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    int sum = 0;
    for (auto b : bytes)
        sum += b;
    bytes.push_back(std::uint8_t((256 - sum % 256) % 256));
    QByteArray line = ":";
    for (auto b : bytes)
        line += QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
    return line;
}

// The bytes placed from the linear address `at` on, in 16-byte records, with
// extended linear address records and the end record; lines end in CR LF.
inline QByteArray image(std::uint32_t at, const std::vector<std::uint8_t>& bytes)
{
    QByteArray text;
    std::uint32_t upper = 0xFFFFFFFF;
    for (std::size_t i = 0; i < bytes.size(); i += 16) {
        const std::uint32_t a = at + std::uint32_t(i);
        if ((a >> 16) != upper) {
            upper = a >> 16;
            text += record(4, 0, {std::uint8_t(upper >> 8), std::uint8_t(upper)}) + "\r\n";
        }
        const std::size_t n = std::min<std::size_t>(16, bytes.size() - i);
        // A record never crosses a 64 KiB boundary here: 16 divides 65536.
        text += record(0, int(a & 0xFFFF), std::vector<std::uint8_t>(bytes.begin() + long(i), bytes.begin() + long(i + n))) + "\r\n";
    }
    text += ":00000001FF\r\n";
    return text;
}

inline std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed = 7)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::uint8_t((i * 31 + seed + (i >> 8)) & 0xFF);
    return v;
}

inline QString write(const QString& path, const QByteArray& text)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

} // namespace HexText

// A controller running its flash loader, as far as the update sees it. It
// keeps the RAM the loader is sent to and the flash the blocks are written
// to, answers the sums from its own bytes, and refuses malformed data lists.
class FakeFlashLoader : public FakeLink {
public:
    // What the loader answers "*IDN?" with once it runs.
    QString idn = QStringLiteral("Flasher");
    // Added to every sum it reports (a transfer fault).
    std::int64_t loaderSumError = 0;
    QMap<QString, std::int64_t> blockSumError;
    // The reply to any other query (the session's own traffic before the
    // loader runs); empty: none.
    QString answerOthers;
    // Called on every write (the test looks at the window meanwhile).
    std::function<void(const QString&)> onWrite;

    QStringList log;                   // "Wr " / "Raw " and the command
    std::vector<std::uint8_t> ram;
    bool running = false;
    QMap<QString, std::vector<std::uint8_t>> flash;  // written blocks
    QStringList erased;
    QString block;
    std::vector<std::uint8_t> buffer;
    std::vector<int> listLengths;      // characters of every data list

    static std::size_t blockSize(const QString& label)
    {
        static const QMap<QString, std::size_t> sizes{
            {"B0F0", 8192}, {"B0F1", 8192}, {"B0F2", 8192}, {"B0F3", 8192}, {"B0F4", 32768},
            {"B0F5", 65536}, {"B0F6", 65536}, {"B0F7", 65536}, {"B1F0", 65536}, {"B1F1", 65536},
            {"B1F2", 65536}};
        return sizes.value(label, 0);
    }

    void Wr(const QString& c) override { take(QStringLiteral("Wr ") + c, c); }
    void WrRaw(const QString& c) override { take(QStringLiteral("Raw ") + c, c); }
    QString Rd() override
    {
        if (mReplies.isEmpty())
            throw KivError(-11, QStringLiteral("Rd"), QStringLiteral("Timeout"));
        return mReplies.takeFirst();
    }

private:
    QStringList mReplies;

    static std::vector<std::uint8_t> parseList(const QString& list)
    {
        std::vector<std::uint8_t> v;
        for (const QString& p : list.split(',')) {
            bool ok = false;
            const int b = p.toInt(&ok);
            if (!ok || b < 0 || b > 255 || p != QString::number(b))
                throw KivError(-10, QStringLiteral("Wr"), QStringLiteral("bad data list"));
            v.push_back(std::uint8_t(b));
        }
        return v;
    }
    static void place(std::vector<std::uint8_t>& to, std::size_t at, const std::vector<std::uint8_t>& bytes)
    {
        if (to.size() < at + bytes.size())
            to.resize(at + bytes.size(), 0);
        std::copy(bytes.begin(), bytes.end(), to.begin() + long(at));
    }
    static std::int64_t sum(const std::vector<std::uint8_t>& v)
    {
        std::int64_t s = 0;
        for (auto b : v)
            s += b;
        return s;
    }

    void take(const QString& entry, const QString& c)
    {
        log << entry;
        written << c;
        if (onWrite)
            onWrite(c);
        if (failOn.contains(c))
            throw KivError(-10, QStringLiteral("Wr"), QStringLiteral("Unable to get status byte"));
        const QString head = c.section(' ', 0, 0);
        const QString args = c.section(' ', 1);
        if (head == ":SYST:FLASH:LOADER" || head == ":SYST:FLASH:DATA") {
            const int comma = args.indexOf(',');
            const std::size_t at = args.left(comma).toULongLong();
            const QString list = args.mid(comma + 1);
            listLengths.push_back(int(list.size()));
            place(head == ":SYST:FLASH:LOADER" ? ram : buffer, at, parseList(list));
        } else if (c == ":SYST:FLASH:LOADER?") {
            mReplies << QString::number(sum(ram) + loaderSumError);
        } else if (c == ":SYST:FLASH:RUN") {
            running = true;
        } else if (c == "*IDN?") {
            mReplies << (running ? idn : QStringLiteral("HLXC KIV-5 v4.40 M5160-2 M123"));
        } else if (c == ":SYST:VERS?") {
            mReplies << "1999.0";
        } else if (c == ":SYST:FLASH:INFO?") {
            mReplies << "C167CR";
        } else if (head == ":SYST:FLASH:BLOCK") {
            block = args;
            buffer.clear();
        } else if (c == ":SYST:FLASH:BLOCK?") {
            mReplies << block;
        } else if (c == ":SYST:FLASH:CHECKSUM?") {
            const std::size_t size = blockSize(block);
            mReplies << QString::number(sum(buffer) + 255 * std::int64_t(size - buffer.size()) +
                                        blockSumError.value(block, 0));
        } else if (c == ":SYST:FLASH:ERASE") {
            erased << block;
        } else if (c == ":SYST:FLASH:WRITE") {
            flash[block] = buffer;
        } else if (c.contains('?') && !answerOthers.isEmpty()) {
            mReplies << answerOthers;
        }
    }
};
