#pragma once

// Where the models database of the ZAD window is: the window opens it, and
// the factory reset looks beside it for its list of master-mode units.

#include <QString>

namespace ZadModelsFile {

// The setting "ZAD Configuration Path" of "Preferences"; when it is not
// saved, or saved empty, "Models.mdb" in the program folder.
QString path();

} // namespace ZadModelsFile
