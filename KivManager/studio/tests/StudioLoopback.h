#pragma once

#include "StudioTestSupport.h"

#include "LoopbackScpiServer.h"
#include "SimController.h"
#include "frmViewEdit.h"
#include "frmViewEditState.h"

#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <mutex>

// The Studio's next connect goes to a server on this machine.
inline void connectTo(frmKivStudio* s, const LoopbackScpiServer& server)
{
    frmViewEditState::of(*s->mFrmKiv).mRsrcName = QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server.port());
}

// Serves the KIV-7 demo's simulation `sim` on a loopback socket through
// `serve`, and forces the session time-out for the next connect.
inline std::unique_ptr<LoopbackScpiServer> serveDemo(SimController& sim, int timeoutMs,
                                                     std::function<LoopbackScpiServer::Action(const QByteArray&)> serve)
{
    frmConnectSettings::forceTimeout(timeoutMs);
    sim.beep = [] {};
    sim.open(DemoControllers::store("KIV-7"));
    return std::make_unique<LoopbackScpiServer>(std::move(serve));
}

// Connects the Studio to the server, as the user does (shown, Connect pressed).
inline void connectOver(frmKivStudio* s, const LoopbackScpiServer& server)
{
    s->show();
    connectTo(s, server);
    QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
}

// The Studio connected over a loopback socket to a simulated KIV-7. Each
// command line the Studio sends goes to the fixture's serve, which hands it
// to sim (under simMutex) and may alter, hold back or garble the reply.
class StudioOnLoopback : public StudioTest {
protected:
    void connectStudio(int timeoutMs, std::function<LoopbackScpiServer::Action(const QByteArray&)> serve)
    {
        server = serveDemo(sim, timeoutMs, std::move(serve));
        storeSimulation("KIV-7");
        s = open();
        ASSERT_TRUE(s);
        connectOver(s, *server);
        ASSERT_TRUE(s->engine().connected());
    }
    void TearDown() override
    {
        StudioTest::TearDown();
        server.reset();
        frmConnectSettings::forceTimeout(std::nullopt);
    }
    // A field of program 0 as the simulated controller holds it.
    QString held(const QString& field)
    {
        std::lock_guard lock(simMutex);
        sim.send(QStringLiteral(":PROG:NAME 0;:PROG:DEF?"));
        const QStringList parts = sim.readReply().trimmed().split(QLatin1Char(','));
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
            if (parts[i] == field)
                return parts[i + 1];
        return QString();
    }

    SimController sim;
    std::mutex simMutex;
    std::unique_ptr<LoopbackScpiServer> server;
    QPointer<frmKivStudio> s;
};
