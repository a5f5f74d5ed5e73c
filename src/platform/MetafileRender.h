// Draws a checked metafile through maintained libraries: libwmf or
// libemf2svg make SVG of it, librsvg draws the SVG on a cairo image surface.
#pragma once

#include <cstdint>
#include <span>

#include "platform/MetafileCheck.h"

// Draws Data (passed by CheckMetafile) stretched to Width x Height into
// Pixels: Width * 4 bytes a row, top row first, cairo's premultiplied
// 32-bit pixels (blue, green, red, alpha in memory), transparent where
// nothing is drawn. False when a library refuses the file.
bool RenderMetafile(TMetafileKind Kind, std::span<const std::uint8_t> Data, int Width, int Height,
                    std::uint8_t* Pixels);
