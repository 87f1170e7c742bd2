#pragma once
// The viewer's images (the command module's image list), drawn from small
// vector pictures so that they are sharp at every size.
#include <QIcon>

namespace kesp {

// The image of an index of the image list; a null icon for unused indexes.
// 0 print, 1 save, 2 open, 3 first page, 4 previous document, 5 previous
// page, 6 next page, 7 next document, 8 last page, 9 zoom to page width,
// 10 options, 11 thumbnails, 13 copy, 14 cut, 15 paste, 16 edit,
// 20 open on the workstation, 21 save on the workstation, 22 full screen.
QIcon ViewerIcon(int index);

// The vector picture behind an image (tests, tools).
QByteArray ViewerIconSvg(int index);

}  // namespace kesp
