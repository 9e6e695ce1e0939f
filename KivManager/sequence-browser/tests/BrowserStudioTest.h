#pragma once

// A Studio test with the sequence browser as the Studio's browser window and
// an empty sequence folder before and after each test; connected() opens the
// Studio on a demo controller, ask() reads the controller's reply to a query.

#include "../../studio/tests/StudioTestSupport.h"

#include "ScriptedDialogService.h"
#include "StudioStandIns.h"
#include "clsKiv.h"
#include "frmOutputSeqBrowser.h"
#include "frmViewEdit.h"

// The sequence browser of a Studio; null for none.
inline frmOutputSeqBrowser* browserOf(frmKivStudio* s)
{
    return s ? dynamic_cast<frmOutputSeqBrowser*>(s->mOwned.browser.get()) : nullptr;
}

class BrowserStudioTest : public StudioTest {
protected:
    void SetUp() override
    {
        StudioTest::SetUp();
        mSaved = StudioWindows();
        RegisterSequenceBrowser();
        QDir(frmOutputSeqBrowser::sequenceRoot()).removeRecursively();
        if (!knownWaveformsShared || knownWaveforms().isEmpty())
            return;
        QFile f(WaveformRefFile::databasePath(AppInfo::programFolder()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(knownWaveforms()) == knownWaveforms().size());
    }
    void TearDown() override
    {
        // The Studios close first, and let the files go.
        StudioTest::TearDown();
        SetStudioWindowFactories(mSaved);
        QDir(frmOutputSeqBrowser::sequenceRoot()).removeRecursively();
        QFile f(WaveformRefFile::databasePath(AppInfo::programFolder()));
        if (knownWaveformsShared && knownWaveforms().isEmpty() && f.open(QIODevice::ReadOnly))
            knownWaveforms() = f.readAll();
    }
    // Set by suites whose cases are not about reading the controller's
    // waveforms: the demo controller's waveforms are read from it at the
    // first connect of the process and known by their CRC at every later
    // one, as at a user's second connect (reading them is most of a
    // connect's work).
    bool knownWaveformsShared = false;
    static QByteArray& knownWaveforms()
    {
        static QByteArray file;
        return file;
    }
    // A Studio connected to a demo controller.
    frmKivStudio* connected(ScriptedDialogService& dialogs, const QString& model = "KIV-74")
    {
        return connectedTo(dialogs, demoFile(model));
    }
    // A Studio connected to the simulation file at `path`.
    frmKivStudio* connectedTo(ScriptedDialogService& dialogs, const QString& path)
    {
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Simulation File Path", path);
        frmKivStudio* s = open();
        if (!s)
            return nullptr;
        s->cmdConnect_Click();
        EXPECT_TRUE(s->engine().connected()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
        return s;
    }
    static QString ask(frmKivStudio* s, const QString& query)
    {
        clsKiv* kiv = s->engine().reader()->mKiv();
        kiv->Wr(query);
        return kiv->Rd().trimmed();
    }
    // The CRC of program p as the controller lists it.
    static QString programCrc(frmKivStudio* s, int p)
    {
        return ask(s, ":PROG:CRC?").split(QLatin1Char(',')).value(2 * p + 1).trimmed();
    }

    StudioWindowFactories mSaved;
};
