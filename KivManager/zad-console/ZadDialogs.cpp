/*
 * Builds three modal-style dialogs that edit a copy of their values in the controls and hand it
 * over in different ways. The interface dialog changes nothing itself: its caller reads choices().
 * The path dialog writes to the settings only when store() is called. The model dialog writes to
 * the ZadModels object it was given, from its own accept(), and closes only if every change was
 * stored.
 */
#include "ZadDialogs.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "DialogService.h"
#include "GridKeys.h"
#include "KivError.h"
#include "NumberText.h"
#include "Twips.h"
#include "ZadModels.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The slots are bound to the dialog's virtual accept() and reject(), so OK in the model dialog
// runs frmZADModel::accept() with its checks. The box is made without a parent; adding it to the
// dialog's layout gives it one.
QDialogButtonBox* okCancel(QDialog* d)
{
    auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(b, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return b;
}

// Gives the full path of each .mdb file in the simulation folder, sorted by name. A folder that
// does not exist gives an empty list, and the boxes then offer only their fixed entries.
QStringList simulationFiles()
{
    QStringList out;
    const QDir dir(ZadInterface::simulationFolder());
    for (const QString& f : dir.entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name))
        out << dir.filePath(f);
    return out;
}

} // namespace

// ---------------------------------------------------------------- Interface

frmZADInterface::frmZADInterface(const ZadInterface& choices, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmZADInterface"));
    setWindowTitle(QStringLiteral("Interface"));
    auto* g = new QGridLayout(this);
    // The captions, the current values, the lists and cboResource all share this index order, and
    // choices() returns the texts in it. A change of order has to be made in all of them together.
    const char* captions[5] = {"&KIV:", "KIV &Oscillator:", "&Load:", "&DAQ 6133:", "&HP 34401:"};
    const QString current[5] = {choices.kiv, choices.osc, choices.load, choices.daq, choices.hp};
    const QStringList sims = simulationFiles();
    const QStringList lists[5] = {sims,
                                  QStringList{ZadInterface::gpib()} + sims,
                                  {ZadInterface::bench(), ZadInterface::board()},
                                  {ZadInterface::bench(), ZadInterface::board()},
                                  {ZadInterface::bench(), QStringLiteral("GPIB0::22::INSTR")}};
    for (int i = 0; i < 5; ++i) {
        auto* c = new QComboBox;
        c->setObjectName(QStringLiteral("cboResource%1").arg(i));
        // The KIV, oscillator and multimeter boxes also take typed text. The load and digitizer
        // boxes accept only their two listed entries.
        c->setEditable(i == 0 || i == 1 || i == 4);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(36);
        c->addItems(lists[i]);
        // A current value that is not in the list, such as a simulation file from another folder,
        // goes into the edit text of an editable box. A fixed list has nowhere to show it and
        // stays at its first entry.
        const int at = c->findText(current[i]);
        if (at >= 0)
            c->setCurrentIndex(at);
        else if (c->isEditable())
            c->setEditText(current[i]);
        cboResource[i] = c;
        auto* l = new QLabel(QLatin1String(captions[i]));
        l->setBuddy(c);
        g->addWidget(l, i, 0);
        g->addWidget(c, i, 1);
        // Only the first two instruments can run from a simulation file. The caption counts from 1
        // and the object name from 0, so i = 0 gives "Simulation 1..." and cmdBrowse0.
        if (i < 2) {
            auto* b = new QPushButton(QStringLiteral("Simulation %1...").arg(i + 1));
            b->setObjectName(QStringLiteral("cmdBrowse%1").arg(i));
            connect(b, &QPushButton::clicked, this, [this, i] { browse(i); });
            g->addWidget(b, i, 2);
        }
    }
    g->addWidget(okCancel(this), 5, 0, 1, 3);
    g->setColumnStretch(1, 1);
}

// Called for boxes 0 and 1, which are both editable; setEditText() has no effect on a box that is
// not. Cancelling the file dialog leaves the box as it was.
void frmZADInterface::browse(int index)
{
    FileDialogRequest req;
    req.title = QStringLiteral("Simulation File");
    req.initialDir = ZadInterface::simulationFolder();
    req.filter = QStringLiteral("Simulation (*.mdb)|*.mdb");
    if (const auto chosen = DialogService::instance().openFile(req); chosen && !chosen->fileName.isEmpty())
        cboResource[index]->setEditText(chosen->fileName);
}

ZadInterface frmZADInterface::choices() const
{
    auto text = [this](int i) { return cboResource[i]->currentText().trimmed(); };
    return {text(0), text(1), text(2), text(3), text(4)};
}

// ---------------------------------------------------------------- Path

frmZADPath::frmZADPath(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmZADPath"));
    setWindowTitle(QStringLiteral("Path"));
    auto* g = new QGridLayout(this);
    // The second argument is the fallback for when no results path has been stored: the "ZAD
    // Results" folder under the program's path.
    txtResults = new QLineEdit(GetSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"),
                                          AppInfo::programPath(QStringLiteral("ZAD Results"))));
    txtResults->setObjectName(QStringLiteral("txtResults"));
    txtModels = new QLineEdit(ZadModels::defaultPath());
    txtModels->setObjectName(QStringLiteral("txtModels"));
    for (QLineEdit* e : {txtResults, txtModels})
        e->setMinimumWidth(Twips::toPixels(5000));
    auto* lr = new QLabel(QStringLiteral("&Results Folder:"));
    lr->setBuddy(txtResults);
    auto* lm = new QLabel(QStringLiteral("&Models File:"));
    lm->setBuddy(txtModels);
    auto* br = new QPushButton(QStringLiteral("&Browse..."));
    br->setObjectName(QStringLiteral("cmdBrowseResults"));
    auto* bm = new QPushButton(QStringLiteral("Br&owse..."));
    bm->setObjectName(QStringLiteral("cmdBrowseModels"));
    connect(br, &QPushButton::clicked, this, [this] {
        if (const auto folder = DialogService::instance().chooseFolder(QStringLiteral("ZAD Results"), txtResults->text()))
            txtResults->setText(*folder);
    });
    connect(bm, &QPushButton::clicked, this, [this] {
        FileDialogRequest req;
        req.title = QStringLiteral("Models File");
        // The file dialog opens in the folder of the path now in the box, including one typed but
        // not yet stored.
        req.initialDir = QFileInfo(txtModels->text()).absolutePath();
        req.filter = QStringLiteral("Models (*.mdb)|*.mdb");
        if (const auto chosen = DialogService::instance().openFile(req); chosen && !chosen->fileName.isEmpty())
            txtModels->setText(chosen->fileName);
    });
    g->addWidget(lr, 0, 0);
    g->addWidget(txtResults, 0, 1);
    g->addWidget(br, 0, 2);
    g->addWidget(lm, 1, 0);
    g->addWidget(txtModels, 1, 1);
    g->addWidget(bm, 1, 2);
    g->addWidget(okCancel(this), 2, 0, 1, 3);
    g->setColumnStretch(1, 1);
}

// The dialog does not override accept(), so OK alone saves nothing and this has to be called to
// keep the paths. Both are written, changed or not, without surrounding blanks.
void frmZADPath::store() const
{
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), txtResults->text().trimmed());
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Configuration Path"), txtModels->text().trimmed());
}

// ---------------------------------------------------------------- Edit Model

frmZADModel::frmZADModel(ZadModels& models, QWidget* parent) : QDialog(parent), mModels(models)
{
    // The dialog keeps a reference to models, so that object has to outlive it.
    setObjectName(QStringLiteral("frmZADModel"));
    setWindowTitle(QStringLiteral("Edit Model - ") + models.selected());
    auto* v = new QVBoxLayout(this);
    const QStringList fields = ZadModels::recordFields();
    gridFields = new QTableWidget(int(fields.size()), 2);
    gridFields->setObjectName(QStringLiteral("gridFields"));
    gridFields->setHorizontalHeaderLabels({QStringLiteral("Field"), QStringLiteral("Value")});
    gridFields->verticalHeader()->hide();
    gridFields->horizontalHeader()->setStretchLastSection(true);
    gridFields->setColumnWidth(0, Twips::toPixels(3600));
    gridFields->setMinimumSize(Twips::toPixels(5400), Twips::toPixels(3000));
    for (int r = 0; r < fields.size(); ++r) {
        auto* name = new QTableWidgetItem(fields[r]);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        gridFields->setItem(r, 0, name);
        QString shown;
        try {
            const QString stored = models.text(fields[r]);
            // Numbers are stored in invariant form and shown with the locale's decimal sign: a
            // stored 0.5 appears as 0,5 where the sign is a comma. Text that does not parse as a
            // number is shown as stored.
            const std::optional<double> v = KivText::parseInvariant(stored);
            shown = v ? KivText::generalText(*v, 7, KivText::localeDecimalSign().at(0)) : stored;
        } catch (const KivError&) {
            // A field the record lacks shows empty and is stored when given.
        }
        // One entry is added for each row, also when the field could not be read, because accept()
        // looks up the shown text by row number.
        mShown << shown;
        gridFields->setItem(r, 1, new QTableWidgetItem(shown));
    }
    gridFields->setCurrentCell(0, 1);
    GridKeys::install(gridFields);
    v->addWidget(gridFields, 1);
    v->addWidget(okCancel(this));
    resize(Twips::toPixels(7200), Twips::toPixels(6000));
}

// Works in two passes: every changed row is checked first, and only then is anything stored, so a
// bad number in the last row leaves the record untouched.
void frmZADModel::accept()
{
    const QStringList fields = ZadModels::recordFields();
    QList<QPair<QString, QString>> changes;
    for (int r = 0; r < fields.size(); ++r) {
        const QString text = gridFields->item(r, 1)->text().trimmed();
        // Rows the operator left alone are skipped, so reformatting a number for display does not
        // by itself rewrite the stored value.
        if (text == mShown.value(r))
            continue;
        // A cleared cell skips the number check and is stored as an empty text.
        QString stored;
        if (!text.isEmpty()) {
            const std::optional<double> v = KivText::parseLocale(text, QLocale(), false);
            if (!v) {
                // The offending cell becomes the current one, and returning without
                // QDialog::accept() keeps the dialog open with all entries in place.
                gridFields->setCurrentCell(r, 1);
                MsgBox(QStringLiteral("\"%1\" is not a number for \"%2\".").arg(text.left(64), fields[r]), vbExclamation,
                       QStringLiteral("Edit Model"));
                return;
            }
            stored = KivText::generalText(*v, 7);
        }
        changes.append({fields[r], stored});
    }
    // A failed store also keeps the dialog open. mShown still holds the first texts, so the next
    // OK sends all changed rows again, starting with the first.
    try {
        for (const auto& c : changes)
            mModels.store(c.first, c.second);
    } catch (const KivError& e) {
        MsgBox(e.description(), vbCritical, QStringLiteral("Edit Model"));
        return;
    }
    QDialog::accept();
}
