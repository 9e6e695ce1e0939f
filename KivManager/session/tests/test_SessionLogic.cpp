// The session's logic without a window: the connect sequence and the TRANS
// key.
#include "ConnectSequence.h"
#include "ControllerCapabilities.h"
#include "Database.h"
#include "FakeLink.h"
#include "FrontPanelExchanges.h"
#include "ProgramValues.h"
#include "SessionParts.h"
#include "TransientKey.h"
#include "TestEnv.h"

#include <QFile>
#include <map>

#include <gtest/gtest.h>

TEST(TransientKeyRules, WhatAChangeOfTheKeyDoes)
{
    using A = TransientKey::Action;
    // The first argument is the key's new state. Going on triggers or, with the second flag set,
    // only waits for the end; going off resets or, with that flag set, only shows the key idle.
    EXPECT_EQ(TransientKey::onChange(true, false), A::Trigger);
    EXPECT_EQ(TransientKey::onChange(true, true), A::WaitForEnd);
    EXPECT_EQ(TransientKey::onChange(false, false), A::Reset);
    EXPECT_EQ(TransientKey::onChange(false, true), A::ShowIdle);

    struct Case { const char* model; float rev; const char* cmd; };
    for (Case c : {Case{"KIV-74", 2.36f, "*RST"}, Case{"KIV-54", 2.37f, ":PROG:NAME 0;:PROG:EXEC:TRANS:RESET"},
                   Case{"KIV-7", 1.0f, ":PROG:NAME 0;:PROG:EXEC:TRANS:RESET"}})
        EXPECT_EQ(FrontPanelExchanges::TransientResetCommand(ControllerCapabilities::of(c.model, c.rev, {})), c.cmd)
            << c.model << " " << c.rev;
}

TEST(TransientKeyRules, TriggerAndWaitUntilTheOperationCompletes)
{
    // Both kinds of link must lead to the same wait; only the trigger command and its reply
    // differ.
    for (bool answers : {true, false}) {
        FakeLink link;
        link.trigger = answers;
        link.replies.push_back("0");   // the status byte after the trigger
        bool on = true;
        int pumps = 0;
        // The third poll turns the key off, as an event arriving during the poll would. Without it
        // the loop in waitForEnd would have no end here.
        link.onRemoteStatus = [&] {
            if (link.remotePolls == 3)
                on = false;            // the operation-complete event
        };
        TransientKey key;
        key.link = [&] { return &link; };
        key.keyOn = [&] { return on; };
        key.alive = [] { return true; };
        key.pump = [&] { ++pumps; };
        TransientKey::trigger(link);
        EXPECT_EQ(link.raw, QStringList({answers ? "*OPC;*TRG;*STB?" : "*OPC;*TRG"}));
        // Only a link that answers the trigger takes the scripted status byte. With the other the
        // reply must stay queued, because no query was sent that could fetch it.
        EXPECT_EQ(link.replies.size(), answers ? 0u : 1u);
        // True means that the key went off; a lost owner or link gives false instead.
        EXPECT_TRUE(key.waitForEnd());
        EXPECT_EQ(link.remotePolls, 3);
        EXPECT_EQ(pumps, 3);
    }
}

// The key stays on throughout, so each wait can end only through the owner, the link or an error.
TEST(TransientKeyRules, TheWaitEndsWhenTheOwnerOrTheSessionGoes)
{
    FakeLink link;
    bool alive = true;
    bool haveLink = true;
    TransientKey key;
    key.link = [&]() -> SessionLink* { return haveLink ? &link : nullptr; };
    key.keyOn = [] { return true; };
    key.alive = [&] { return alive; };
    // The owner goes away while events are pumped, which is when a user could close the window.
    // The poll count must then stay at 2: nothing may be asked of the link afterwards.
    key.pump = [&] {
        if (link.remotePolls == 2)
            alive = false;
    };
    EXPECT_FALSE(key.waitForEnd());
    EXPECT_EQ(link.remotePolls, 2);

    // The owner is back, so the missing link alone must end the second wait.
    alive = true;
    haveLink = false;
    EXPECT_FALSE(key.waitForEnd());

    // A poll that fails ends the wait with its error.
    haveLink = true;
    link.onRemoteStatus = [] { throw KivError(-11, "Rd", "Timeout"); };
    EXPECT_THROW(key.waitForEnd(), KivError);
}

namespace {

// A reader that records the connect's steps; a step named in failOn fails.
class StepReader : public SessionReader {
public:
    FakeLink link;
    Database db;
    QStringList steps;
    // Keyed by the full step text, argument included: a failure for rsrcName must be entered with
    // the resource name after it.
    std::map<QString, KivError> failOn;

    // The name is noted before the error is thrown, so a failing step is the last one in the list.
    void step(const QString& name)
    {
        steps << name;
        if (const auto it = failOn.find(name); it != failOn.end())
            throw it->second;
    }
    SessionLink* kiv() override { return &link; }
    void InitCacheTable(const QString&, const QString&) override { step("InitCacheTable"); }
    void setSlaveMode(bool slave) override { step(slave ? "setSlaveMode 1" : "setSlaveMode 0"); }
    void rsrcName(const QString& name) override { step("rsrcName " + name); }
    void OpenRsrc() override { step("OpenRsrc"); }
    void SetInBufferSize() override { step("SetInBufferSize"); }
    void closeResource() override { step("closeResource"); }
    void SaveInfo() override { step("SaveInfo"); }
    void SaveKFactors() override { step("SaveKFactors"); }
    Database& mdb() override { return db; }
};

} // namespace

TEST(ConnectSteps, TheLinkOpensAfterTheCacheAndTheReadsGoInOrder)
{
    StepReader reader;
    bool armed = false;
    // The hook writes into the reader's own list, which fixes its place between naming the
    // resource and opening it.
    ConnectSequence::openLink(reader, "Kiv Cache.mdb", "/tmp/Kiv Cache.mdb", "GPIB0::5::INSTR", true, [&] {
        armed = true;
        reader.steps << "beforeOpen";
    });
    EXPECT_TRUE(armed);
    EXPECT_EQ(reader.steps, QStringList({"InitCacheTable", "setSlaveMode 1", "rsrcName GPIB0::5::INSTR",
                                         "beforeOpen", "OpenRsrc"}));

    reader.steps.clear();
    ConnectSequence::readSettings(reader, nullptr);
    // The link's writes go into a list of their own, so these checks don't show their place among
    // the steps. That SaveInfo comes before them is shown in FailuresSayWhatFailed, where it fails
    // and nothing is written.
    EXPECT_EQ(reader.steps, QStringList({"SetInBufferSize", "SaveInfo", "SaveKFactors"}));
    // The status reports are enabled between the identity and the calibration reads.
    EXPECT_EQ(reader.link.written, QStringList({":STAT:OPER:ENAB 6144;*ESE 193"}));
}

TEST(ConnectSteps, FailuresSayWhatFailed)
{
    // The cache keeps its own error; nothing is opened.
    {
        StepReader reader;
        reader.failOn.emplace("InitCacheTable", KivError(3044, "DAO", "Path not found"));
        try {
            ConnectSequence::openLink(reader, "t", "f", "GPIB0::5::INSTR", false, {});
            FAIL() << "no error";
        } catch (const KivError& e) {
            EXPECT_EQ(e.number(), 3044);
        }
        EXPECT_EQ(reader.steps, QStringList({"InitCacheTable"}));
    }
    // A failed open is a bad-data error that names the connection; a file
    // error says only that.
    struct Case { long number; bool hint; };
    // The hint about specifying the connection is expected for the VISA error only; the two file
    // errors must come without it.
    for (Case c : {Case{-1073807343, true}, Case{3051, false}, Case{3045, false}}) {
        StepReader reader;
        reader.failOn.emplace("OpenRsrc", KivError(c.number, "VISA", "Resource not found"));
        try {
            ConnectSequence::openLink(reader, "t", "f", "GPIB0::5::INSTR", false, {});
            FAIL() << "no error";
        } catch (const KivError& e) {
            // The original number is replaced by BadData, while the original text survives at the
            // end of the description.
            EXPECT_EQ(e.number(), KivErr::BadData);
            EXPECT_TRUE(e.description().startsWith("Error Opening KIV Interface Connection.\r\n"));
            EXPECT_EQ(e.description().contains("Make sure you specify"), c.hint) << c.number;
            EXPECT_TRUE(e.description().endsWith("Resource not found"));
        }
    }
    // A BadData text passes unchanged, so the message openLink has already worded gets no second
    // prefix. Number 0 gives an empty text.
    EXPECT_EQ(ConnectSequence::failureText(-11, "Timeout"), "Error reading KIV Settings. Timeout");
    EXPECT_EQ(ConnectSequence::failureText(KivErr::BadData, "Not a controller"), "Not a controller");
    EXPECT_EQ(ConnectSequence::failureText(0, ""), "");

    // A silent controller during the identity read ends the reads there.
    StepReader reader;
    reader.failOn.emplace("SaveInfo", KivError(30521, "VISA", "Timeout expired before operation completed."));
    EXPECT_THROW(ConnectSequence::readSettings(reader, nullptr), KivError);
    EXPECT_EQ(reader.steps, QStringList({"SetInBufferSize", "SaveInfo"}));
    EXPECT_TRUE(reader.link.written.isEmpty());
}

TEST(ConnectSteps, AFileThatAnotherSessionHoldsIsInUse)
{
    const QString dir = TestEnv::freshFolder("InUse");
    const QString sim = dir + "/KIV-74.mdb";
    const QString cache = dir + "/Kiv Cache.mdb";
    const QString other = dir + "/Other.mdb";
    // The files are created empty, and each is closed again when its round ends.
    for (const QString& f : {sim, cache, other}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    using S = ConnectSequence::Session;
    // A session is given as its database file, its resource and its mode, where 2 is a live
    // controller and 0 a view.
    struct Case {
        const char* what;
        S self;
        QList<S> others;
        QString expected;
    };
    // The same file spelled another way. A plain text comparison would miss it, and the result is
    // expected in the resource's spelling.
    const QString simAgain = dir + "/./KIV-74.mdb";
    // A conflict is a file that one session would open while it is in use as a database or as a
    // live session's simulation. A hardware address shared by two live sessions is no file and
    // gives an empty result.
    const Case cases[] = {
        {"free", {cache, sim, 2}, {}, ""},
        {"own cache is the simulation file", {sim, simAgain, 2}, {}, simAgain},
        {"another window shows the simulation file", {cache, sim, 2}, {{sim, "", 0}}, sim},
        {"another live window simulates on this cache", {cache, "GPIB0::5::INSTR", 2}, {{other, cache, 2}}, cache},
        {"a view window's resource does not count", {cache, "GPIB0::5::INSTR", 2}, {{other, cache, 0}}, ""},
        {"a hardware resource", {cache, "GPIB0::5::INSTR", 2}, {{other, "GPIB0::5::INSTR", 2}}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectSequence::fileInUse(c.self, c.others), c.expected) << c.what;
}
