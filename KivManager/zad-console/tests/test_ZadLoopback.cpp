// The controller toggle against a controller on a loopback socket that
// falls silent: the connect ends with one titled error, the window keeps
// working meanwhile, and the next connect works once it answers again.
#include "../../instruments/tests/ChildWindowTest.h"
#include "../../session/engine/tests/EngineOnLink.h"
#include "AppInfo.h"
#include "ControllerEngine.h"
#include "PopupKeys.h"
#include "frmZAD.h"

#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QTimer>

class ZadOnLoopback : public ChildWindowTest {};

TEST_F(ZadOnLoopback, TheKivToggleOnASilentControllerFailsOnceAndTheWindowKeepsWorking)
{
    LoopbackController ctl;
    ZadInterface{ctl.resource(), ZadInterface::gpib(), ZadInterface::bench(), ZadInterface::bench(),
                 ZadInterface::bench()}
        .store();
    WindowFactories f;
    f.openZadConsole = []() -> QWidget* {
        auto* z = new frmZAD;
        WindowRegistry::showAsChild(z);
        return z;
    };
    SetWindowFactories(f);
    openMain();
    PopupKeys::pickInNextMenu({QStringLiteral("ZAD Console")});
    QTest::mouseClick(main->menuBar(), Qt::LeftButton, {},
                      main->menuBar()->actionGeometry(main->mnuFile->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->mFrmZAD != nullptr; }, 10000));
    auto* zad = qobject_cast<frmZAD*>(main->mFrmZAD.data());
    ASSERT_NE(zad, nullptr);
    settle();
    dialogs.clear();

    // Silent: the toggle's connect ends with the controller's error box;
    // timers of the window run while it waits.
    ctl.silent = true;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(100);
    click(zad->cmdKivConnect);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.prompts(QStringLiteral("msgbox")).empty(); }, 120000));
    const auto boxes = dialogs.prompts(QStringLiteral("msgbox"));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes.front().title.startsWith(QStringLiteral("KIV Error - ")));
    EXPECT_GT(ticks, 0);
    EXPECT_FALSE(zad->mFrmKiv().connected());
    EXPECT_FALSE(zad->cmdKivConnect->isChecked());
    EXPECT_EQ(zad->lblKivIdn->text(), QStringLiteral("Disconnected"));

    // It answers again: the next click connects and shows its identity.
    ctl.silent = false;
    click(zad->cmdKivConnect);
    ASSERT_TRUE(QTest::qWaitFor([&] { return zad->mFrmKiv().connected(); }, 60000));
    settle();
    EXPECT_TRUE(zad->lblKivIdn->text().contains(QStringLiteral("KIV-7"))) << zad->lblKivIdn->text().toStdString();
    click(zad->cmdKivConnect);
    EXPECT_FALSE(zad->mFrmKiv().connected());
    closeMain();
    SetWindowFactories({});
}
