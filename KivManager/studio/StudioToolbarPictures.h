#pragma once

#include <QIcon>
#include <QString>

// The pictures of the Studio's toolbar (its image list), by key: CONTROL,
// METER, WAVE_EDIT, OUTPUT_SEQ, TEST_MANAGER, CSC, LOCK, UNLOCK, EXECUTE,
// OUTPUT_ON and OUTPUT_OFF. An unknown key gives an empty icon.
QIcon StudioToolbarPicture(const QString& key);
