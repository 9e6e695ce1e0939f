/*
 * Builds the Setup page and loads the Setup record into it. The constructor creates the controls
 * through three small factories, which also enter them in num, ckb and cbo under their control
 * index; captions, units and list items come from the setup control table. Later loads find the
 * widgets only through these arrays. readSetup passes the controls' state through LoadSetupRecord
 * and back, and databaseClosed empties the fields.
 */
#include "SetupPage.h"

#include "Database.h"
#include "SettingsWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
QLabel* rightLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}
QString labelOf(ControlKind kind, int index)
{
    // The kind and index must be in the control table, since the result of the lookup is used
    // directly. The same holds for unitOf.
    return QString::fromLatin1(FindSetupControl(kind, index)->label);
}
QString unitOf(ControlKind kind, int index)
{
    return QString::fromLatin1(FindSetupControl(kind, index)->unit);
}
} // namespace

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
        // Room for nine characters in the field's own font, plus 12 pixels for frame and margins.
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000.0000")) + 12);
        // The array entry is what readSetup and databaseClosed work with; a control missing there
        // would be shown but never loaded.
        num[size_t(i)] = e;
        return e;
    };
    auto makeCheck = [this](int i, QWidget* parent) {
        auto* c = new QCheckBox(labelOf(ControlKind::Ckb, i), parent);
        c->setObjectName(QStringLiteral("ckb%1").arg(i));
        ckb[size_t(i)] = c;
        return c;
    };
    auto makeList = [this](int i, QWidget* parent) {
        auto* c = new QComboBox(parent);
        c->setObjectName(QStringLiteral("cbo%1").arg(i));
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(10);
        // The items must be there before the first load, because readSetup captures them as part
        // of the present state.
        c->addItems(SetupItems(*FindSetupControl(ControlKind::Cbo, i)));
        cbo[size_t(i)] = c;
        return c;
    };

    auto* columns = new QHBoxLayout(fraSettings);
    // Left half: CSC, ProgZo with its impedance, the limits, the protection
    // check boxes and the system state.
    auto* left = new QGridLayout;
    int row = 0;
    left->addWidget(makeCheck(0, fraSettings), row++, 0, 1, 3);
    // The ProgZo check box, its value and the unit share one grid row, so row advances only with
    // the last of the three.
    left->addWidget(makeCheck(1, fraSettings), row, 0);
    left->addWidget(makeNum(5, fraSettings), row, 1);
    lblOhms = new QLabel(unitOf(ControlKind::Num, 5), fraSettings);
    lblOhms->setObjectName(QStringLiteral("lbl15"));
    left->addWidget(lblOhms, row++, 2);
    for (int i = 6; i <= 10; ++i) {
        auto* label = new QLabel(labelOf(ControlKind::Num, i), fraSettings);
        auto* unit = new QLabel(unitOf(ControlKind::Num, i), fraSettings);
        // Labels and units of the two volt limits are kept in pairs because both turn red: index 9
        // fills slots 0 and 1, index 10 fills slots 2 and 3.
        if (i >= 9) {
            lblVoltLimits[size_t(2 * (i - 9))] = label;
            lblVoltLimits[size_t(2 * (i - 9) + 1)] = unit;
        }
        left->addWidget(label, row, 0);
        left->addWidget(makeNum(i, fraSettings), row, 1);
        left->addWidget(unit, row++, 2);
    }
    for (int i = 2; i <= 5; ++i)
        left->addWidget(makeCheck(i, fraSettings), row++, 0, 1, 3);
    lblSystemState = new QLabel(labelOf(ControlKind::Cbo, 8), fraSettings);
    lblSystemState->setObjectName(QStringLiteral("lbl42"));
    left->addWidget(lblSystemState, row, 0);
    left->addWidget(makeList(8, fraSettings), row++, 1, 1, 2);
    // row is now one past the last control; this empty row takes the spare height and keeps the
    // controls together at the top.
    left->setRowStretch(row, 1);
    left->setColumnStretch(1, 1);
    columns->addLayout(left, 1);

    // Right half: the lists, labels right-aligned against them, and the
    // hardware configuration below.
    auto* right = new QVBoxLayout;
    auto* lists = new QGridLayout;
    row = 0;
    // The list order is the order on the page. Index 6 is placed in the hardware box and index 8
    // in the left half.
    for (int i : {2, 3, 4, 5, 7}) {
        QLabel* label = rightLabel(labelOf(ControlKind::Cbo, i), fraSettings);
        if (i == 5)
            lblRange = label;
        lists->addWidget(label, row, 0);
        lists->addWidget(makeList(i, fraSettings), row++, 1);
    }
    lists->setColumnStretch(1, 1);
    right->addLayout(lists);
    // Six leading blanks leave room for the warning icon.
    fraHardware = new QGroupBox(QStringLiteral("      Hardware Configuration"), fraSettings);
    fraHardware->setObjectName(QStringLiteral("fra6"));
    auto* hw = new QGridLayout(fraHardware);
    row = 0;
    // Text fields and lists are mixed here, so each entry carries its kind; the index alone would
    // not tell which array it belongs to.
    for (const auto& [kind, i] : {std::pair{ControlKind::Num, 11}, {ControlKind::Num, 12}, {ControlKind::Cbo, 6},
                                  {ControlKind::Num, 13}}) {
        QLabel* label = rightLabel(labelOf(kind, i), fraHardware);
        hw->addWidget(label, row, 0);
        // The two factories return different pointer types, and the conditional needs one common
        // type, hence the cast to QWidget.
        hw->addWidget(kind == ControlKind::Num ? static_cast<QWidget*>(makeNum(i, fraHardware))
                                               : makeList(i, fraHardware),
                      row++, 1);
        // The kind is enough to find the CT Location label, as the loop has a single list. The
        // label of num 11 is not kept.
        if (kind == ControlKind::Cbo)
            lblCtLocation = label;
        else if (i == 12)
            lblAmpsVolts = label;
        else if (i == 13)
            lblAmplifiers = label;
    }
    hw->setColumnStretch(1, 1);
    right->addWidget(fraHardware);
    right->addStretch(1);
    columns->addLayout(right, 1);
}

QString SetupPage::readSetup(const Recordset& rs, ControllerIdentity& id, const SetupContext& ctx)
{
    const SetupWidgets w{num, ckb, cbo};
    // Starting from the present state means that whatever LoadSetupRecord leaves alone in c is
    // written back unchanged. It works on c and not on the widgets, so if it throws, the page
    // still shows what it showed before.
    SetupControls c = CaptureSetupControls(w);
    // The system state label is not part of SetupWidgets, so its visibility is carried into the
    // state and back by hand.
    c.systemStateLabelVisible = !lblSystemState->isHidden();
    const QString text = LoadSetupRecord(rs, id, ctx, c);
    ApplySetupControls(w, c);
    lblSystemState->setHidden(!c.systemStateLabelVisible);
    return text;
}

void SetupPage::databaseClosed()
{
    // The arrays have empty places, such as num 0 to 4, hence the null checks. The lists keep
    // their items and selection, and enabled and visible states stay as the last load left them.
    for (QLineEdit* e : num)
        if (e)
            e->clear();
    for (QCheckBox* b : ckb)
        if (b)
            b->setChecked(false);
}
