#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures of the transfer windows.
namespace TransferPictures {
// The check pictures of the step grids: 1 empty, 2 ticked, 3 empty grey,
// 4 ticked grey; 17 by 14 pixels.
QIcon checkImage(bool ticked, bool grey);
// The banner down the left edge: an instrument and a computer joined by an
// arrow over rows of ones and zeros; the arrow points down for a write.
QPixmap banner(bool down);
}
