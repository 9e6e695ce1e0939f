/*
 * Keeps a menu of the open windows and brings the chosen one forward. RefreshWindowList walks the
 * window registry and writes caption, Tag and check mark into the menu entries by position,
 * reusing entries and cutting off the rest. SelectWindowListItem later starts from the Tag alone
 * and searches the registry again, so no entry holds a window pointer that could outlive its
 * window. Coming forward runs pending events, in which a window may be destroyed, so pointers used
 * afterwards are guarded with QPointer.
 */
#include "WindowList.h"

#include "ProgramValues.h"
#include "ShellInterfaces.h"
#include "WindowRegistry.h"
#include "frmMDI.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace {

// The caption is what the menu shows, "-" standing for a separator. The tag is what
// SelectWindowListItem compares with the open windows and, without a match, hands to loadForm.
struct FixedEntry {
    const char* caption;
    const char* tag;
};

// The fixed entries of ZAD mode, indexes 0 to 9.
constexpr FixedEntry kZadEntries[10] = {
    {"Clean Up", "Cleanup"},
    {"-", ""},
    {"ZAD", "frmZAD"},
    {"ZAD Data", "Data"},
    {"ZAD Report", "Report"},
    {"Load Control", "frmLoad"},
    {"HP34401A", "frmHp34401"},
    {"Kiv Oscillator", "frmKivOsc"},
    {"NI-DAQ-6133", "frmDaq6133"},
    {"NI-DAQ-6133 Meter", "frmDaq6133Meter"},
};

// QAction declares no such property, so setProperty adds it to the action as a dynamic one.
const char* const kTagProperty = "Tag";

void setCaption(QAction* a, const QString& caption)
{
    // The separator state follows the caption, so an entry reused for a window after serving as a
    // separator becomes an ordinary entry again.
    if (a->text() == caption && a->isSeparator() == (caption == QStringLiteral("-")))
        return;
    a->setText(caption);
    a->setSeparator(caption == QStringLiteral("-"));
}

void setTag(QAction* a, const QString& tag)
{
    a->setProperty(kTagProperty, tag);
}

// Window kinds the list shows while they are visible.
bool listedWhenVisible(const QString& kind)
{
    static const QStringList kinds = {
        QStringLiteral("frmAdjust"),   QStringLiteral("frmTestSequence"), QStringLiteral("frmTestPlan"),
        QStringLiteral("frmOutputSeqBrowser"), QStringLiteral("frmOutputSeq"), QStringLiteral("frmWaves"),
        QStringLiteral("frmTransient"),
    };
    return kinds.contains(kind);
}

// The ZAD entries head the list in ZAD mode, and while a ZAD window is
// open (the File menu opens one in any mode).
bool zadListed()
{
    if (ZadMode())
        return true;
    // The registry holds hidden windows too, so a hidden frmZAD also counts.
    const QList<QWidget*> open = WindowRegistry::windows();
    return std::any_of(open.cbegin(), open.cend(),
                       [](const QWidget* w) { return WindowKind(w) == QLatin1String("frmZAD"); });
}

// A window of the list comes forward; one that has never been shown in the
// main window (the ZAD console's instrument windows) opens there first as a
// child, where it covers least of the others, inside the main window.
void bringForward(QWidget* window)
{
    // isWindow() stops being true once the window is reparented into an MDI sub-window, so a
    // hidden child skips this step and ActivateForm shows it again.
    if (window && window->isWindow() && window->isHidden())
        WindowRegistry::showAsChild(window);
    ActivateForm(window);
}

} // namespace

void ActivateForm(QWidget* window)
{
    if (!window)
        return;
    QPointer<QWidget> guard(window);
    // Any handler may run here, even one that deletes the window. Callers that use their own
    // pointer after ActivateForm need a guard as well.
    QCoreApplication::processEvents();
    if (!guard)
        return;  // closed while the events ran
    WindowRegistry::activate(guard);
    // activate() raises only a window without a sub-window; this call raises the frame of an MDI
    // child too.
    WindowRegistry::frameOf(guard)->raise();
}

bool IsWindowShown(const QWidget* window)
{
    if (!window || window->isHidden())
        return false;
    // isHidden() asks for the widget's own state, so a child still counts as shown while its main
    // window is off screen. The sub-window can be hidden separately and is therefore asked too.
    const QWidget* frame = WindowRegistry::frameOf(const_cast<QWidget*>(window));
    return !frame->isHidden();
}

QString WindowKind(const QWidget* window)
{
    if (!window)
        return QString();
    // A view that works for a facade of another class names its kind itself.
    const QVariant named = window->property(kWindowKindProperty);
    if (named.isValid())
        return named.toString();
    // The class name without a namespace.
    const QString name = QString::fromLatin1(window->metaObject()->className());
    // For "shell::frmLoad" the last "::" is at 5, and mid(7) leaves "frmLoad". A class without
    // Q_OBJECT reports the name of its nearest base that has it.
    const qsizetype colons = name.lastIndexOf(QStringLiteral("::"));
    return colons < 0 ? name : name.mid(colons + 2);
}

// ---------------------------------------------------------------- entries

WindowListMenu::WindowListMenu(QMenu* menu) : QObject(menu), mMenu(menu)
{
    // Entry 0 is made here and truncate() keeps it; its text stays "List" until a refresh writes a
    // caption over it.
    QAction* first = ensureEntry(0);
    first->setText(QStringLiteral("List"));
}

QString WindowListMenu::tag(const QAction* entry)
{
    return entry ? entry->property(kTagProperty).toString() : QString();
}

QAction* WindowListMenu::ensureEntry(int index)
{
    while (mEntries.size() <= index) {
        // Entries are added and removed only at the end, so the index captured for the connection
        // stays right for the entry's whole life.
        const int i = int(mEntries.size());
        auto* a = new QAction(mMenu);
        a->setCheckable(true);
        mMenu->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { SelectWindowListItem(i, *this); });
        mEntries.append(a);
    }
    return mEntries[index];
}

void WindowListMenu::truncate(int index)
{
    // truncate(0) therefore still leaves one entry.
    index = std::max(index, 1);
    while (mEntries.size() > index) {
        QAction* a = mEntries.takeLast();
        mMenu->removeAction(a);
        delete a;
    }
}

// ---------------------------------------------------------------- refresh

void RefreshWindowList(WindowListMenu& list, QWidget* activeWindow)
{
    // n is the index of the next entry to write and, at the end, the number of entries in use.
    int n = 0;
    bool separatorDue = false;

    if (zadListed()) {
        for (int k = 0; k < 10; ++k) {
            QAction* a = list.ensureEntry(k);
            const QString caption = QString::fromLatin1(kZadEntries[k].caption);
            // An unchanged entry is left alone, so a check mark set on it elsewhere survives the
            // refresh.
            if (a->text() != caption) {
                setCaption(a, caption);
                setTag(a, QString::fromLatin1(kZadEntries[k].tag));
                // A check mark of the window the entry listed before is not
                // this entry's (the documents set theirs as they activate).
                a->setChecked(false);
            }
            if (!a->isVisible())
                a->setVisible(true);
        }
        // Window entries follow the fixed ones: the separator takes index 10, the first window 11.
        // With no window listed the separator is never written, and truncate(10) removes an old
        // one.
        n = 10;
        separatorDue = true;
    }

    // Set by the first shown test plan or sequence. As the walk follows load order, a frmReport is
    // listed only when it comes after such a window.
    bool reportsListed = false;
    for (QWidget* w : WindowRegistry::windows()) {
        const QString kind = WindowKind(w);
        const bool visible = IsWindowShown(w);

        if (kind == QStringLiteral("frmDaq6133")) {
            // While the fixed entries are listed, index 9 is the digitizer's meter, which can be
            // chosen only while the digitizer is connected. The digitizer window gets no entry of
            // its own.
            if (auto* d = dynamic_cast<DigitizerWindow*>(w))
                if (QAction* e = list.entry(9))
                    e->setEnabled(d->digitizerConnected());
            continue;
        }

        // A hidden frmViewEdit is listed only if ZadMode() is true; an open frmZAD, which is
        // enough for the fixed entries, does not bring it in.
        bool listed = false;
        if (kind == QStringLiteral("frmViewEdit"))
            listed = visible || ZadMode();
        else if (kind == QStringLiteral("frmKivMeter") || kind == QStringLiteral("frmKivStudio"))
            listed = true;
        else if (kind == QStringLiteral("frmReport"))
            listed = reportsListed;
        else
            listed = visible && listedWhenVisible(kind);
        if (!listed)
            continue;

        if (visible && (kind == QStringLiteral("frmTestPlan") || kind == QStringLiteral("frmTestSequence")))
            reportsListed = true;

        if (separatorDue) {
            QAction* s = list.ensureEntry(n);
            if (s->text() != QStringLiteral("-"))
                setCaption(s, QStringLiteral("-"));
            setTag(s, QString());
            s->setVisible(true);
            ++n;
            separatorDue = false;
        }

        QAction* a = list.ensureEntry(n);
        setCaption(a, w->windowTitle());
        if (!a->isVisible())
            a->setVisible(true);
        // The Tag must be a text that SelectWindowListItem compares: the database file for a
        // session, the caption for the others.
        if (auto* s = dynamic_cast<SessionWindowView*>(w))
            setTag(a, s->sessionFileName());
        else
            setTag(a, w->windowTitle());
        a->setChecked(w == activeWindow);
        a->setEnabled(w->isEnabled());
        ++n;
    }

    // With n at 0 the entry that truncate() keeps may show an old caption, so the whole menu is
    // hidden.
    list.truncate(n);
    list.menu()->menuAction()->setVisible(n > 0);
}

// ---------------------------------------------------------------- choice

void SelectWindowListItem(int index, const WindowListMenu& list)
{
    const QString tag = WindowListMenu::tag(list.entry(index));
    QWidget* tool = nullptr;
    // Each window goes through all the tests before the next one is tried, so the first match in
    // load order wins. The Tag "frmLoad" finds an open window of that kind below; if there is
    // none, it goes to loadForm("frmLoad").
    for (QWidget* w : WindowRegistry::windows()) {
        const QString kind = WindowKind(w);
        // A session window is found by its database file, and like every
        // other window by its caption.
        if (auto* s = dynamic_cast<SessionWindowView*>(w); s && s->sessionFileName() == tag) {
            ActivateForm(w);
            return;
        }
        if (w->windowTitle() == tag) {
            ActivateForm(w);
            return;
        }
        if (kind == QStringLiteral("frmZADResults")) {
            if (auto* r = dynamic_cast<ZadResultsWindow*>(w); r && r->resultsTag() == tag) {
                ActivateForm(w);
                return;
            }
            // A results window answers only to its caption or results tag, never to its kind.
            continue;
        }
        if (kind == tag) {
            tool = w;
            break;
        }
    }

    if (tool) {
        // The connected digitizer's meter comes forward first so that the chosen window ends up in
        // front of it.
        QPointer<QWidget> guard(tool);
        if (auto* d = dynamic_cast<DigitizerWindow*>(tool); d && d->digitizerConnected())
            bringForward(d->meterWindow());
        if (!guard)
            return;
        bringForward(guard);
        if (!guard)
            return;
        if (auto* z = dynamic_cast<ZadConsole*>(guard.data())) {
            ActivateForm(dynamic_cast<QWidget*>(z->dataDocument()));
            // z points into the console, which the events run for the data document may have
            // destroyed. The report document comes last and so ends in front; ActivateForm ignores
            // a missing document.
            if (guard)
                ActivateForm(dynamic_cast<QWidget*>(z->reportDocument()));
        }
        return;
    }

    if (frmMDI* main = frmMDI::instance())
        main->loadForm(tag);
}
