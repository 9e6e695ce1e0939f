#pragma once

// The ZAD console as the operator opens it: a models file, the stored
// choice of instruments, the main window and the console chosen in its
// File menu with the mouse, the results in a fresh folder. Each console
// test suite derives from it and picks its models and instruments.

#include "../../instruments/tests/ChildWindowTest.h"
#include "AppInfo.h"
#include "AppSettings.h"
#include "DemoControllers.h"
#include "PopupKeys.h"
#include "TestEnv.h"
#include "ZadInterface.h"
#include "ZadModels.h"
#include "frmZAD.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

class ZadConsoleFixture : public ChildWindowTest {
protected:
    using Models = QMap<QString, QMap<QString, QString>>;

    static QString modelsFile() { return QDir(AppInfo::programFolder()).filePath(QStringLiteral("Models.mdb")); }
    // The controller under test and the oscillator on demo controllers,
    // the rest on the simulated bench.
    static ZadInterface demoInterface(const QString& kivModel = QStringLiteral("KIV-74"),
                                      const QString& oscModel = QStringLiteral("KIV-7"))
    {
        return {DemoControllers::file(kivModel), DemoControllers::file(oscModel), ZadInterface::bench(),
                ZadInterface::bench(), ZadInterface::bench()};
    }

    // A model whose every field holds a value the simulated bench can meet:
    // set points of an ordinary unit, tolerances wide enough for any simulated
    // reading (the judgement itself is tested on the engine's own bench).
    static QMap<QString, QString> benchModel()
    {
        QMap<QString, QString> f;
        for (const QString& field : ZadModels::recordFields()) {
            QString v = QStringLiteral("1000");
            if (field.endsWith(QLatin1String("Volt Set")) || field.contains(QLatin1String("Cal Volt Set")))
                v = QStringLiteral("120");
            f[field] = v;
        }
        const QMap<QString, QString> unit{
            {"Cal Frequency", "60"},          {"Nominal Current", "2"},       {"Phase Waveform Number", "1"},
            {"Program Current Limit", "10"},  {"Shutdown Time", "2"},         {"Xfmr Test Sense", "1"},
            {"PF 1 Current", "12"},           {"PF 7 Current", "12"},         {"PF 0 Current", "12"},
            {"PF 1 Percent Low", "0"},        {"PF 7 Percent Low", "0"},      {"PF 0 Percent Low", "0"},
            {"PF 1 Percent High", "100"},     {"PF 7 Percent High", "100"},   {"PF 0 Percent High", "100"},
            {"PF 7 THD Multiplier", "1"},     {"PF 0 THD Multiplier", "1"},   {"AUX Volts", "120"},
            {"AUX Load Volts", "100"},        {"AM Volts", "100"},            {"AM Modulation Volts", "5"},
            {"Output Isolation", "1000"},
            // The AUX and AM inputs are judged as tightly as a real unit's.
            {"AUX Volts Tol", "2"},           {"AUX Load Volts Tol", "2"},    {"AM Volts Tol", "0.5"},
            {"ProgZo Max Delta Volts Pct", "5"},
        };
        for (auto i = unit.cbegin(); i != unit.cend(); ++i)
            f[i.key()] = i.value();
        return f;
    }
    // Writes the models file and the instruments, then opens the console
    // from the File menu with the mouse.
    void openConsole(const Models& models, const ZadInterface& instruments)
    {
        ZadModels::create(modelsFile(), models, {QStringLiteral("P-1"), QStringLiteral("1"), QStringLiteral("today")});
        instruments.store();
        WindowFactories f;
        f.openZadConsole = []() -> QWidget* {
            auto* z = new frmZAD;
            WindowRegistry::showAsChild(z);
            return z;
        };
        SetWindowFactories(f);
        openMain();
        PopupKeys::pickInNextMenu({QStringLiteral("ZAD Console")});
        QMenuBar* bar = main->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(main->mnuFile->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return main->mFrmZAD != nullptr; }, 10000));
        settle();
        zad = qobject_cast<frmZAD*>(main->mFrmZAD.data());
        ASSERT_NE(zad, nullptr);
        resultsFolder();
        dialogs.clear();
    }
    void TearDown() override
    {
        closeMain();
        SetWindowFactories({});
        QFile::remove(modelsFile());
    }
    // The results go into a fresh folder.
    QString resultsFolder()
    {
        const QString folder = TestEnv::freshFolder(QStringLiteral("zad results"));
        SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), folder);
        return folder;
    }
    std::vector<ScriptedDialogService::Prompt> boxes() const { return dialogs.prompts(QStringLiteral("msgbox")); }
    // Picks a model in the model list with the keyboard.
    void chooseModel(int index)
    {
        zad->cbo[3]->setFocus();
        QTest::keyClick(zad->cbo[3], Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(zad->cbo[3], Qt::Key_Down);
        settle();
    }
    void typeEntry(int index, const QString& text) { typeInto(zad->cbo[index]->lineEdit(), text, Qt::Key_Tab); }
    // Technician Ann, serial number 1, work order 2, typed; the model chosen
    // with the keyboard.
    void enterUnit(int model = 0)
    {
        typeEntry(0, QStringLiteral("Ann"));
        typeEntry(1, QStringLiteral("1"));
        typeEntry(2, QStringLiteral("2"));
        chooseModel(model);
    }

    frmZAD* zad = nullptr;
};
