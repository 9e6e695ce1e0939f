#pragma once

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The test environment every test program runs in: an application object
// (offscreen), a private settings store and a private program folder in a
// temporary directory, and a scripted dialog service that answers every
// prompt nobody scripted, so no test blocks.
namespace TestEnv {

// The temporary root of this test program's files.
QString root();
// A fresh empty folder below root(), for one test.
QString freshFolder(const QString& name);
// A path inside the source tree, given relative to its top
// ("KivManager/platform/rtf/tests/data/x.rtf"). The tree's location is
// compiled into the test support library alone, so that test objects do
// not depend on where the tree was checked out.
QString sourcePath(const QString& relative);

} // namespace TestEnv

// Runs a block under another C locale (LC_NUMERIC and QLocale), restoring
// the former one at the end: ScopedLocale de("de_DE").
class ScopedLocale {
public:
    explicit ScopedLocale(const QString& qtLocaleName);
    ~ScopedLocale();

private:
    QString mOldQt;
};
