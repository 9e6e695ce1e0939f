/*
 * Asks for tab or comma as the separator and remembers the answer per settings section. The
 * constructor preselects the stored choice; OK saves the new one and then closes the dialog, after
 * which the caller reads tabChosen(). The two event handlers turn away closing and Escape, so a
 * caller has no cancel result to deal with.
 */
#include "frmDelimit.h"

#include "PluginBridge.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>

namespace {

QString keyOf(const QString& section)
{
    return section + QStringLiteral("/Separator");
}

} // namespace

bool frmDelimit::storedTab(const QString& section)
{
    // A missing entry counts as "1", the tab; any text other than "1" means comma.
    const QSettings s(PluginBridge::settingsFile(), QSettings::IniFormat);
    return s.value(keyOf(section), QStringLiteral("1")).toString() == QLatin1String("1");
}

frmDelimit::frmDelimit(const QString& section, QWidget* parent) : QDialog(parent), mSection(section)
{
    setObjectName(QStringLiteral("frmDelimit"));
    setWindowTitle(QStringLiteral("Select Field Delimiter"));
    // No close box: OK is the only way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Frame1 = new QGroupBox(QStringLiteral("Separator"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    // The shared parent Frame1 makes the two radio buttons exclude each other.
    opt[0] = new QRadioButton(QStringLiteral("Tab"), Frame1);
    opt[0]->setObjectName(QStringLiteral("opt0"));
    opt[1] = new QRadioButton(QStringLiteral("Comma"), Frame1);
    opt[1]->setObjectName(QStringLiteral("opt1"));
    auto* inner = new QVBoxLayout(Frame1);
    inner->addWidget(opt[0]);
    inner->addWidget(opt[1]);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    auto* page = new QVBoxLayout(this);
    page->addWidget(Frame1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cmdOK);
    row->addStretch(1);
    page->addLayout(row);
    (storedTab(section) ? opt[0] : opt[1])->setChecked(true);
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        QSettings s(PluginBridge::settingsFile(), QSettings::IniFormat);
        s.setValue(keyOf(mSection), tabChosen() ? QStringLiteral("1") : QStringLiteral("0"));
        s.sync();
        done(QDialog::Accepted);
    });
    // 2415 x 1875 twips.
    resize(161, 125);
}

bool frmDelimit::tabChosen() const
{
    return opt[0]->isChecked();
}

void frmDelimit::closeEvent(QCloseEvent* e)
{
    // The result becomes Accepted only through OK, so an earlier close request, such as Alt+F4, is
    // refused.
    if (result() != QDialog::Accepted)
        e->ignore();
}

void frmDelimit::keyPressEvent(QKeyEvent* e)
{
    // QDialog would reject on Escape, so the key stops here; Enter still reaches the default
    // button.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
