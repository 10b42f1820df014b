#pragma once
// The clipboard image. Qt offers it in the usual image formats (image/png,
// image/bmp, ...); when the program ends, Qt hands it to a running clipboard
// manager (SAVE_TARGETS), so the region outlives the program.
#include "core/bitmap.h"

namespace kwp::qt {

// Empties the clipboard and, for a bitmap that is not empty, puts its image
// there: a copy, or for lent pixels (a screen grab's memory, which the
// program does not draw on again once it is the region) the pixels
// themselves, kept alive as long as the clipboard holds them.
void SetClipboardImage(const core::Bitmap& bitmap);

}  // namespace kwp::qt
