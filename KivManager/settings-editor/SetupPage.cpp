#include "SetupPage.h"

#include "Database.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
struct NumField {
    int index;
    const char* label;
    const char* unit;
    const char* field;
};
// The limits column of the left half, top to bottom.
const NumField kLimits[] = {{6, "Transition Time:", "Sec", "Volt Ramp"},
                            {7, "Freq Limit Min:", "Hz", "Freq Lim Min"},
                            {8, "Freq Limit Max:", "Hz", "Freq Lim Max"},
                            {9, "Volt Limit Min:", "Volts", "Volt Lim Min"},
                            {10, "Volt Limit Max:", "Volts", "Volt Lim Max"}};
const NumField kHardware[] = {{11, "Xfmr Ratio:", "", "Xfmr Ratio"},
                              {12, "Amps Volts Ratio:", "", "Amps Volts Ratio"},
                              {13, "Amplifiers:", "", "Amplifiers"}};
struct CheckField {
    int index;
    const char* caption;
    const char* field;
};
const CheckField kChecks[] = {{0, "Continuous Self Calibration (CSC)", "CSC"},
                              {1, "ProgZo", "ProgZo State"},
                              {2, "Keyboard Lock", "Key Lock State"},
                              {3, "Current Protect", "Current Protect State"},
                              {4, "Voltage Protect", "Voltage Protect State"},
                              {5, "Transient Auto RMS", "Transient RMS State"}};
struct ListField {
    int index;
    const char* label;
};
const ListField kLists[] = {{2, "Frequency Span:"}, {3, "Initial Voltage:"}, {4, "Sense:"},
                            {5, "Range Control:"}, {7, "Waveform Bank:"}};

QLabel* rightLabel(const char* text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}
} // namespace

QString SetupPage::numField(int index)
{
    if (index == 5)
        return QStringLiteral("ProgZo Value");
    for (const NumField& f : kLimits)
        if (f.index == index)
            return QString::fromLatin1(f.field);
    for (const NumField& f : kHardware)
        if (f.index == index)
            return QString::fromLatin1(f.field);
    return QString();
}

QString SetupPage::ckbField(int index)
{
    for (const CheckField& f : kChecks)
        if (f.index == index)
            return QString::fromLatin1(f.field);
    return QString();
}

SetupPage::SetupPage(QWidget* parent) : SessionPage(QStringLiteral("Setup"), QStringLiteral("Setup"), parent)
{
    setObjectName(QStringLiteral("fra0"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    fraSettings = new QGroupBox(QStringLiteral("Settings"), this);
    outer->addWidget(fraSettings);
    outer->addStretch(1);

    auto makeNum = [this](int i, QWidget* parent) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QStringLiteral("num%1").arg(i));
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000.0000")) + 12);
        num[size_t(i)] = e;
        return e;
    };
    auto makeCheck = [this](const CheckField& f, QWidget* parent) {
        auto* c = new QCheckBox(QString::fromLatin1(f.caption), parent);
        c->setObjectName(QStringLiteral("ckb%1").arg(f.index));
        ckb[size_t(f.index)] = c;
        return c;
    };
    auto makeList = [this](int i, QWidget* parent) {
        auto* c = new QComboBox(parent);
        c->setObjectName(QStringLiteral("cbo%1").arg(i));
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(10);
        cbo[size_t(i)] = c;
        return c;
    };

    auto* columns = new QHBoxLayout(fraSettings);
    // Left half: CSC, ProgZo with its impedance, the limits, the protection
    // check boxes and the system state.
    auto* left = new QGridLayout;
    int row = 0;
    left->addWidget(makeCheck(kChecks[0], fraSettings), row++, 0, 1, 3);
    left->addWidget(makeCheck(kChecks[1], fraSettings), row, 0);
    left->addWidget(makeNum(5, fraSettings), row, 1);
    left->addWidget(new QLabel(QStringLiteral("Ohms"), fraSettings), row++, 2);
    for (const NumField& f : kLimits) {
        left->addWidget(new QLabel(QString::fromLatin1(f.label), fraSettings), row, 0);
        left->addWidget(makeNum(f.index, fraSettings), row, 1);
        left->addWidget(new QLabel(QString::fromLatin1(f.unit), fraSettings), row++, 2);
    }
    for (int i = 2; i <= 5; ++i)
        left->addWidget(makeCheck(kChecks[i], fraSettings), row++, 0, 1, 3);
    lblSystemState = new QLabel(QStringLiteral("System State:"), fraSettings);
    lblSystemState->setObjectName(QStringLiteral("lbl42"));
    left->addWidget(lblSystemState, row, 0);
    left->addWidget(makeList(8, fraSettings), row++, 1, 1, 2);
    left->setRowStretch(row, 1);
    left->setColumnStretch(1, 1);
    columns->addLayout(left, 1);

    // Right half: the lists, labels right-aligned against them, and the
    // hardware configuration below.
    auto* right = new QVBoxLayout;
    auto* lists = new QGridLayout;
    row = 0;
    for (const ListField& f : kLists) {
        lists->addWidget(rightLabel(f.label, fraSettings), row, 0);
        lists->addWidget(makeList(f.index, fraSettings), row++, 1);
    }
    lists->setColumnStretch(1, 1);
    right->addLayout(lists);
    // Six leading blanks leave room for the warning icon.
    fraHardware = new QGroupBox(QStringLiteral("      Hardware Configuration"), fraSettings);
    fraHardware->setObjectName(QStringLiteral("fra6"));
    auto* hw = new QGridLayout(fraHardware);
    row = 0;
    for (const NumField& f : kHardware) {
        if (f.index == 13) {
            hw->addWidget(rightLabel("CT Location:", fraHardware), row, 0);
            hw->addWidget(makeList(6, fraHardware), row++, 1);
        }
        hw->addWidget(rightLabel(f.label, fraHardware), row, 0);
        hw->addWidget(makeNum(f.index, fraHardware), row++, 1);
    }
    hw->setColumnStretch(1, 1);
    right->addWidget(fraHardware);
    right->addStretch(1);
    columns->addLayout(right, 1);
}

void SetupPage::showSetup(const Recordset& rs)
{
    for (int i = 0; i < int(num.size()); ++i) {
        const QString field = numField(i);
        if (num[size_t(i)] && !field.isEmpty())
            num[size_t(i)]->setText(PageText::fieldText(rs, field));
    }
    for (int i = 0; i < int(ckb.size()); ++i) {
        const QString field = ckbField(i);
        if (!ckb[size_t(i)] || field.isEmpty())
            continue;
        bool ok = false;
        const double v = PageText::fieldText(rs, field).trimmed().toDouble(&ok);
        ckb[size_t(i)]->setChecked(ok && v != 0);
    }
}

void SetupPage::databaseClosed()
{
    showSetup(Recordset());
}
