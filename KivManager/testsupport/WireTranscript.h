#pragma once

// Recorded wire transcripts: the texts a controller receives for a user's
// action, kept in the source tree and compared line for line, so a change
// inside the program cannot change what goes out on the wire unnoticed.
// Run a test with KIV_RECORD_WIRE=1 to write its transcript afresh (and
// review the difference before committing it).

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <gtest/gtest.h>

namespace WireTranscript {

// relative: the transcript's path below the source tree's top folder.
inline ::testing::AssertionResult matches(const QStringList& sent, const QString& relative)
{
    const QString path = TestEnv::sourcePath(relative);
    if (qEnvironmentVariableIntValue("KIV_RECORD_WIRE") == 1) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
        for (const QString& line : sent)
            out.write(line.toLatin1() + '\n');
        return ::testing::AssertionSuccess();
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure() << "no transcript " << path.toStdString();
    QStringList expected = QString::fromLatin1(in.readAll()).split(QLatin1Char('\n'));
    if (!expected.isEmpty() && expected.last().isEmpty())
        expected.removeLast();
    const qsizetype n = std::max(sent.size(), expected.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (sent.value(i) == expected.value(i) && i < sent.size() && i < expected.size())
            continue;
        auto failure = ::testing::AssertionFailure();
        failure << QFileInfo(path).fileName().toStdString() << " differs at line " << i + 1 << ":\n  recorded: "
                << (i < expected.size() ? expected[i].toStdString() : std::string("(end)"))
                << "\n  sent:     " << (i < sent.size() ? sent[i].toStdString() : std::string("(end)"))
                << "\n  (" << sent.size() << " texts sent, " << expected.size() << " recorded)";
        return failure;
    }
    return ::testing::AssertionSuccess();
}

} // namespace WireTranscript
