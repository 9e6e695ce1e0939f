/*
 * Stands in for a host application while fuzzed script text reads and writes properties, passes
 * arguments, receives objects and runs into thrown KivErrors. The items are created in the
 * constructor and owned by the host, and the list keeps its size afterwards, so a pointer given
 * out by Child or Item stays valid as long as the host lives. Strings written from a script are
 * cut to 1000 characters before they are stored, which bounds what a looping script can pile up
 * here.
 */
#pragma once

#include "KivError.h"

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <vector>

// The object fuzzed scripts see as "Host": a few properties, an indexed
// member, out-arguments and a member that fails.
class FuzzItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(double Value READ value WRITE setValue)
public:
    QString caption() const { return mCaption; }
    void setCaption(const QString& c) { mCaption = c.left(1000); }
    double value() const { return mValue; }
    void setValue(double v) { mValue = v; }

private:
    QString mCaption;
    double mValue = 0;
};

class FuzzHost : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Code READ code WRITE setCode)
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(QVariantList Samples READ samples)
    Q_PROPERTY(QObject* Child READ child)
public:
    FuzzHost()
    {
        for (int i = 0; i < 3; ++i)
            mItems.push_back(std::make_unique<FuzzItem>());
    }
    int code() const { return mCode; }
    void setCode(int c) { mCode = c; }
    QString text() const { return mText; }
    void setText(const QString& t) { mText = t.left(1000); }
    QVariantList samples() const { return {1, 2.5, QStringLiteral("x")}; }
    QObject* child() { return mItems[0].get(); }

    // Indices 0 to 2 give an item; -1 or 3 throws instead of returning null.
    Q_INVOKABLE QObject* Item(int i)
    {
        if (i < 0 || i >= int(mItems.size()))
            throw KivError(-123, QStringLiteral("Host"), QStringLiteral("No item"));
        return mItems[size_t(i)].get();
    }
    // Both out-arguments are written even for a negative index: Get(-1, ...) still sets name to
    // "n-1", and only the false result tells the cases apart.
    Q_INVOKABLE bool Get(int i, QVariant& name, QVariant& data)
    {
        name = QStringLiteral("n%1").arg(i);
        data = QVariantList {i, i * 2};
        return i >= 0;
    }
    Q_INVOKABLE void Fail(int n) { throw KivError(n, QStringLiteral("Host"), QStringLiteral("Failed")); }
    Q_INVOKABLE double Sum(double a, double b, double c, double d, double e, double f, double g, double h,
                           double i, double j)
    {
        return a + b + c + d + e + f + g + h + i + j;
    }

private:
    int mCode = 0;
    QString mText;
    std::vector<std::unique_ptr<FuzzItem>> mItems;
};
