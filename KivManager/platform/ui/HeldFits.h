#pragma once

#include <QObject>
#include <functional>

// Column fits (a column widened to what its rows show) held back while an
// operation fills many rows: while a HeldFits::Hold lives, a fit asked for
// is kept, one per view, and runs once when the last hold ends; without a
// hold it runs at once.
namespace HeldFits {

class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// Runs `fit` for `view` now, or once when the holds end (the last one asked
// for a view is the one that runs; nothing runs for a view gone by then).
void fit(QObject* view, std::function<void()> fit);

// Whether a hold is on (for tests).
bool held();

} // namespace HeldFits
