/*
 * Turns a step's comma text into one command string, pair by pair. Each name is looked up in the
 * item table, and the entry's Kind decides how its value is checked or replaced before header and
 * value join the set. A bad value throws before anything is returned, so the caller gets a whole
 * set or none.
 */
#include "ControlSteps.h"

#include "KivError.h"
#include "NumberText.h"
#include "ReplyParsing.h"

#include <algorithm>
#include <cmath>

namespace ControlSteps {

namespace {

// Positions in the item table, compared with the index find() gives, so they must follow the
// table's order.
constexpr int kBeep = 2;
constexpr int kProgZoOhms = 4;

[[noreturn]] void refuse(const QString& text)
{
    throw KivError(KivErr::BadData, QStringLiteral("UpdateControl"), text);
}

// A typed value must be a number: its text goes to the controller as it
// stands, so anything else ("1;*RST") would add commands of its own.
double numberOf(const ControlItem& item, const QString& value)
{
    const auto v = KivText::parseInvariant(value);
    if (!v)
        refuse(QStringLiteral("%1 needs a number, not \"%2\".").arg(item.Name, value));
    return *v;
}

} // namespace

QString BuildControlSet(const QString& items, const QList<ControlItem>& table, float progZoMin, float progZoMax)
{
    QString set;
    // Commands are parted by ';' and a header from its value by ','. An item without a header
    // gives its value alone.
    auto append = [&set](const QString& header, const QString& value) {
        if (!set.isEmpty())
            set += u';';
        set += header;
        if (!value.isEmpty()) {
            if (!header.isEmpty())
                set += u',';
            set += value;
        }
    };
    int pos = 1;
    for (int pair = 0; pair < kMaxPairs; ++pair) {
        const QString name = NextCommaField(items, pos);
        if (name.isEmpty())
            break;
        QString value = NextCommaField(items, pos);
        const int k = ControlItemTable::find(table, name);
        // The value has been read by now, so skipping an item leaves pos at the next name.
        if (k < 0 || !table[k].Available)
            continue;
        const ControlItem& item = table[k];
        if (item.Kind == 1) {
            if (k == kBeep) {
                // One beep for a count below 2, and never more than kMaxBeeps.
                const double count = value.isEmpty() ? 1 : numberOf(item, value);
                const int beeps = int(std::clamp(std::floor(count), 1.0, double(kMaxBeeps)));
                // Adds every beep but the last, which the shared append below gives: a count of 3
                // adds two here.
                for (int i = 2; i <= beeps; ++i)
                    append(item.Header, QString());
                value.clear();
            } else if (k == kProgZoOhms) {
                const auto ohms = KivText::parseLocale(ToLocaleDecimal(value), QLocale(), false);
                if (!ohms)
                    refuse(QStringLiteral("%1 needs a number, not \"%2\".").arg(item.Name, value));
                const float single = float(*ohms);
                if (single < progZoMin || single > progZoMax)
                    refuse(QStringLiteral("ProgZo Ohms out of range."));
            } else {
                numberOf(item, value);
            }
        } else if (item.Kind == 4) {
            const int choice = int(item.Choices.indexOf(value));
            if (choice < 0 || choice >= item.ChoiceValues.size())
                refuse(QStringLiteral("\"%1\" is not a choice of %2.").arg(value, item.Name));
            value = item.ChoiceValues[choice];
        }
        append(item.Header, value);
    }
    return set;
}

} // namespace ControlSteps
