#pragma once

// A run's engine over a real controller engine: connected as the ZAD window
// connects it (the simulator on a demo controller's file, or a loopback
// controller), its setup read, its settings and keys worked over its own
// link; the console records what the controller reports; a model record
// held in a map.

#include "ControllerEngine.h"
#include "DemoControllers.h"
#include "EngineConnect.h"
#include "LinkControls.h"
#include "LinkReader.h"
#include "NumberText.h"
#include "SessionReads.h"
#include "SimController.h"
#include "SimLink.h"
#include "TestEnv.h"
#include "ZadFakes.h"
#include "clsKiv.h"

#include <QDir>
#include <QMap>

// The model record of a test.
class ZadFakeModel : public ZadModelRecord {
public:
    QMap<QString, QString> fields;
    QString text(const QString& field) const override
    {
        if (!fields.contains(field))
            throw KivError(3265, QStringLiteral("Models"), QStringLiteral("Item not found in this collection: ") + field);
        return fields.value(field);
    }
    float number(const QString& field) const override
    {
        const auto v = KivText::parseInvariantSingle(text(field));
        if (!v)
            throw KivError(KivErr::BadData, field, QStringLiteral("\"%1\" is not a number.").arg(text(field)));
        return *v;
    }
};

// The console of a run whose controller engine is a real one.
class ZadKivConsole : public ZadFakeConsole {
public:
    using ZadFakeConsole::ZadFakeConsole;
    ControllerEngine* kiv = nullptr;
    ControllerEngine* mFrmKiv() override { return kiv; }
    // What the controller reported, one line each (the window's error
    // handler keeps the last one).
    QStringList kivReports;
    void reportKiv(const QString& text)
    {
        kivReports << text;
        errors[ZadInstrumentKind::Kiv] = text;
    }
};

struct ZadKivBench {
    ZadFakeClock clock;
    ZadKivConsole console{clock};
    ZadResultFile data{ZadResultFile::Kind::Data};
    ZadResultFile report{ZadResultFile::Kind::Report};
    ControllerEngine kiv;
    EngineConnect connect{kiv, [this](const QString& text, long) { console.reportKiv(text); }};
    LinkControls controls{kiv, [this](const QString& text, long) { console.reportKiv(text); }};
    ZadFakeModel model;
    ZadEngine engine{ZadWiring{&console, &data, &report, &clock, nullptr, nullptr, nullptr, nullptr, nullptr, &model}};
    // Every command written to the controller, as written.
    QStringList sent;

    explicit ZadKivBench(const QString& resource)
    {
        console.engine = &engine;
        console.kiv = &kiv;
        kiv.session().mode = 2;
        kiv.session().editable = true;
        kiv.setReader(std::make_unique<LinkReader>());
        kiv.setControls(&controls);
        QObject::connect(kiv.reader(), &SessionReader::ShutDown, &kiv, [this](int status) {
            if (status)
                engine.mKivShutdown = true;
        });
        model.fields = {{QStringLiteral("Form 1 Volt Set"), QStringLiteral("115")}};
        const QString folder = TestEnv::freshFolder(QStringLiteral("kiv"));
        connect.Connect({QStringLiteral("cache.mdb"), QDir(folder).filePath(QStringLiteral("cache.mdb")), resource, 0});
        if (clsKiv* k = kiv.reader()->mKiv()) {
            QObject::connect(k, &clsKiv::SentString, &kiv, [this](const QString& t) { sent << t; });
        }
        kiv.RefreshSetup();
        sent.clear();
    }
    ~ZadKivBench() { connect.Disconnect(); }

    SimController* sim() { return SimLink::of(*kiv.reader()->mKiv()); }
    // A query answered by the controller, past the engine.
    QString ask(const QString& query)
    {
        kiv.link()->Wr(query);
        return kiv.link()->Rd().trimmed();
    }
    // The first command sent that starts with head, and its place.
    qsizetype sentAt(const QString& head) const
    {
        for (qsizetype i = 0; i < sent.size(); ++i)
            if (sent[i].startsWith(head))
                return i;
        return -1;
    }
    std::string sentText() const { return sent.join(QStringLiteral(" | ")).toStdString(); }
};
