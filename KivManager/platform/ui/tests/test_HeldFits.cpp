// Column fits asked for while a hold is on run once per view when the last
// hold ends (the last one asked for); without a hold they run at once; a
// view gone by then has none run.
#include "HeldFits.h"

#include <QObject>
#include <gtest/gtest.h>

#include <memory>
#include <new>

TEST(HeldFits, AFitRunsAtOnceOrOncePerViewWhenTheLastHoldEnds)
{
    QObject a, b;
    QStringList ran;
    const auto fitOf = [&ran](const char* what) { return [&ran, what] { ran << QString::fromLatin1(what); }; };

    HeldFits::fit(&a, fitOf("a now"));
    EXPECT_EQ(ran, QStringList({"a now"}));
    EXPECT_FALSE(HeldFits::held());

    ran.clear();
    auto gone = std::make_unique<QObject>();
    {
        HeldFits::Hold outer;
        {
            HeldFits::Hold inner;
            HeldFits::fit(&a, fitOf("a 1"));
            HeldFits::fit(&b, fitOf("b 1"));
            HeldFits::fit(gone.get(), fitOf("gone"));
            HeldFits::fit(&a, fitOf("a 2"));
        }
        EXPECT_TRUE(HeldFits::held());
        EXPECT_TRUE(ran.isEmpty()) << qPrintable(ran.join(' '));
        gone.reset();
        HeldFits::fit(&b, fitOf("b 2"));
    }
    EXPECT_FALSE(HeldFits::held());
    EXPECT_EQ(ran, QStringList({"a 2", "b 2"}));

    // A fit that asks for another while the holds end has it run at once.
    ran.clear();
    {
        HeldFits::Hold hold;
        HeldFits::fit(&a, [&] {
            ran << "a";
            HeldFits::fit(&b, fitOf("b from a"));
        });
    }
    EXPECT_EQ(ran, QStringList({"a", "b from a"}));
}

// A view made at the address of one gone while the hold is on has its own
// fit run when the hold ends.
TEST(HeldFits, AViewMadeWhereAGoneOneStoodHasItsFitRun)
{
    alignas(QObject) unsigned char place[sizeof(QObject)];
    QStringList ran;
    QObject* second = nullptr;
    {
        HeldFits::Hold hold;
        auto* first = new (place) QObject;
        HeldFits::fit(first, [&ran] { ran << "first"; });
        first->~QObject();
        second = new (place) QObject;
        HeldFits::fit(second, [&ran] { ran << "second"; });
        EXPECT_TRUE(ran.isEmpty());
    }
    EXPECT_EQ(ran, QStringList({"second"}));
    second->~QObject();
}
