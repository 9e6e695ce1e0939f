#include "HeldFits.h"

#include <QPointer>

#include <utility>
#include <vector>

namespace HeldFits {
namespace {

struct Waiting {
    QPointer<QObject> view;
    const QObject* key;
    std::function<void()> fit;
};

int& depth()
{
    static int d = 0;
    return d;
}

std::vector<Waiting>& waiting()
{
    static std::vector<Waiting> w;
    return w;
}

} // namespace

Hold::Hold()
{
    ++depth();
}

Hold::~Hold()
{
    if (--depth() > 0)
        return;
    // A fit may ask for another (a column widened scrolls its view): that
    // one runs at once, as no hold is on any more.
    std::vector<Waiting> due = std::exchange(waiting(), {});
    for (Waiting& w : due)
        if (w.view)
            w.fit();
}

void fit(QObject* view, std::function<void()> f)
{
    if (depth() == 0) {
        f();
        return;
    }
    for (Waiting& w : waiting())
        if (w.key == view) {
            // A view made where a gone one stood takes its place.
            w.view = view;
            w.fit = std::move(f);
            return;
        }
    waiting().push_back({QPointer<QObject>(view), view, std::move(f)});
}

bool held()
{
    return depth() > 0;
}

} // namespace HeldFits
