// PNG output for the command-line tool: 8-bit RGB, or RGBA when the picture
// has transparency. The library itself writes no PNG.
#pragma once

#include <functional>
#include <string>

#include "platform/Graphics.h"

// Called after each row written, with the rows done so far.
using TRowsWritten = std::function<void(int Rows)>;

// Raises the stream's error (and leaves no file behind), and refuses an empty
// bitmap.
void WritePNG(const TBitmap& Bitmap, const std::string& FileName, const TRowsWritten& Progress = {});
