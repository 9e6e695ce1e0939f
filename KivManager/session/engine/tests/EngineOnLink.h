#pragma once

// An engine over a real controller session for the engine's tests: the
// built-in simulator on a demo controller, or the demo KIV-7 behind a
// loopback socket that answers late or goes silent.
#include "ControllerEngine.h"
#include "DemoControllers.h"
#include "FrontPanelExchanges.h"
#include "Identity.h"
#include "KivSessionLink.h"
#include "LoopbackScpiServer.h"
#include "ReplyParsing.h"
#include "SimController.h"
#include "SimStore.h"
#include "VisaSession.h"
#include "clsKiv.h"

#include <atomic>
#include <memory>
#include <mutex>

// An engine over a controller session; the keys it shows are the status
// exchange's.
struct EngineOnLink {
    VisaSession visa;
    clsKiv kiv;
    KivSessionLink link{kiv};
    ControllerEngine engine;
    QStringList sent;

    explicit EngineOnLink(const QString& resource, int timeoutMs = 2000)
    {
        kiv.Init(&visa);
        kiv.rsrcName(resource);
        visa.setTimeout(timeoutMs);
        kiv.OpenRsrc();
        QObject::connect(&kiv, &clsKiv::SentString, &engine, [this](const QString& t) { sent << t; });
        // The status exchange shows in the engine's own state.
        engine.setLink(&link);
    }
    // The identity as a connect reads it. It comes before what a test is
    // about: the controller is given all the time a loaded machine may take,
    // whatever short time-out the test then works with.
    void readIdentity()
    {
        const int timeoutMs = visa.Timeout();
        visa.setTimeout(30000);
        link.Wr("*IDN?");
        ControllerIdentity& id = engine.identity();
        id.mIdn = link.Rd().trimmed();
        visa.setTimeout(timeoutMs);
        ParseIDN(QString(id.mIdn).replace(',', ' '), id.mModel, id.mFirmwareRev, id.mAssembly, id.mMOD);
        id.mModel = NormalizeModelName(id.mModel);
    }
    // The front-panel keys' exchanges over this link.
    FrontPanelExchanges keys() { return FrontPanelExchanges(engine, &link); }
    QString ask(const QString& query)
    {
        link.Wr(query);
        return link.Rd().trimmed();
    }
};

// The demo KIV-7 behind a loopback socket, answering late or not at all.
struct LoopbackController {
    SimController sim;
    std::mutex mutex;
    std::atomic<bool> silent{false};
    std::atomic<int> delayMs{0};
    std::unique_ptr<LoopbackScpiServer> server;
    LoopbackController()
    {
        sim.beep = [] {};
        sim.open(DemoControllers::store("KIV-7"));
        serve();
    }
    // The controller of a simulation file (a demo controller made from text).
    explicit LoopbackController(const QString& simulationFile)
    {
        sim.beep = [] {};
        sim.open(simulationFile);
        serve();
    }
    void serve()
    {
        server = std::make_unique<LoopbackScpiServer>([this](const QByteArray& line) {
            LoopbackScpiServer::Action a;
            if (silent)
                return a;
            std::lock_guard lock(mutex);
            sim.send(QString::fromLatin1(line));
            if (sim.replyPending())
                a.reply = LoopbackScpiServer::replyLine(sim.readReply());
            a.delayMs = delayMs;
            return a;
        });
    }
    QString resource() const { return QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server->port()); }
};
