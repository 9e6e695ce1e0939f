#pragma once

#include "WaveformDb.h"

// The Studio's waveform reference database "WaveformRef.mdb": the waveform
// rows of WaveformDb in a file of its own beside the Studio's data.
namespace WaveformRefStore {

using namespace WaveformDb;

// Opens the database in `folder` for this Studio alone, or creates it when
// it is missing (a copy left by an interrupted compaction is taken back
// first), and makes table "WaveformInfo" when it has none. Throws KivError
// when the file cannot be opened or created (in use, unwritable folder).
Database openOrCreate(const QString& folder);

} // namespace WaveformRefStore
