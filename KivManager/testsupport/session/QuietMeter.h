#pragma once

// A meter window that takes no readings, for the tests of windows that
// connect a session but are not about its meter (the program installs the
// real one at its start, MeterViews::install). It carries the meter's
// caption and toolbar buttons and stays hidden: owners that show the meter
// on their own leave it so.
//
//   QuietMeter::install();   // in the fixture's set-up
//   QuietMeter::uninstall(); // in its tear-down

#include "PathHelpers.h"
#include "SessionParts.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

class QuietMeter : public SessionMeter {
public:
    QuietMeter()
    {
        mWindow = std::make_unique<QWidget>();
        auto* l = new QVBoxLayout(mWindow.get());
        tlbMeter = new QToolBar(mWindow.get());
        for (const char* key : {"VI", "VHARM", "AHARM", "REFRESH"}) {
            QAction* a = tlbMeter->addAction(QString::fromLatin1(key));
            a->setObjectName(QString::fromLatin1(key));
            a->setCheckable(QLatin1String(key) != QLatin1String("REFRESH"));
        }
        fraWavePhase = new QLabel(QStringLiteral("Volts and amps readings are shown by the meter."), mWindow.get());
        l->addWidget(tlbMeter);
        l->addWidget(fraWavePhase);
        mWindow->resize(360, 200);
        mWindow->hide();
    }
    static void install()
    {
        SessionParts::setMeterFactory([](frmViewEdit*) { return std::make_unique<QuietMeter>(); });
    }
    static void uninstall() { SessionParts::setMeterFactory(nullptr); }

    QWidget* window() override { return mWindow.get(); }
    void Init(clsKiv*, const QString&, bool hasHarmonics, const QString& rsrcName, frmViewEdit*, int) override
    {
        mWindow->setWindowTitle(QStringLiteral("KIV Volts/Amps - ") + ResourceDisplayName(rsrcName));
        for (QAction* a : tlbMeter->actions())
            if (a->objectName() == QLatin1String("VHARM") || a->objectName() == QLatin1String("AHARM"))
                a->setVisible(hasHarmonics);
    }
    bool DataLogging() const override { return false; }
    void StopDataLog(int) override {}
    bool standIn() const override { return true; }
    void setToolbarEnabled(bool e) override { tlbMeter->setEnabled(e); }
    void setWavePhaseEnabled(bool e) override { fraWavePhase->setEnabled(e); }
    void pressVI() override
    {
        for (QAction* a : tlbMeter->actions())
            if (a->objectName() == QLatin1String("VI"))
                a->setChecked(true);
    }

    QToolBar* tlbMeter = nullptr;
    QLabel* fraWavePhase = nullptr;

private:
    std::unique_ptr<QWidget> mWindow;
};
