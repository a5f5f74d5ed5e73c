// Resampling: a bitmap stretched to a new size through one of seven filters.
#pragma once

#include <stop_token>

#include "platform/Graphics.h"

enum TResamplingFilter { sfBox, sfTriangle, sfHermite, sfBell, sfSpline, sfLanczos3, sfMitchell };

// Target becomes Source stretched (or shrunk) to NewWidth x NewHeight, each
// direction filtered on its own. The filter widens with the reduction, so
// that every source pixel counts, and weights are taken again at the edges
// from the pixels that exist. Target is 32-bit: blue, green, red, alpha,
// with AlphaFormat afDefined when Source has transparency (an alpha channel
// or a transparent colour), colours then weighted by their alpha so that
// clear pixels do not darken their neighbours. Source may be in any pixel
// format and stays unchanged; Target must be another bitmap. Rows are shared
// among Threads threads (0: one per processor). An empty Source or size
// gives an empty Target. Every thread looks at Stop before each target row:
// once a stop is requested, Stretch raises EAbort and Target is empty.
void Stretch(int NewWidth, int NewHeight, TResamplingFilter Filter, const TBitmap& Source, TBitmap& Target,
             unsigned Threads = 0, std::stop_token Stop = {});

// The same for a Source that is not needed afterwards: its rows are given
// back to the system as the threads pass them, so that a large picture
// shrinks while its copy grows and the two never take much more memory than
// the larger. Source is empty afterwards, whether or not Stretch succeeds.
void StretchSpending(int NewWidth, int NewHeight, TResamplingFilter Filter, TBitmap& Source, TBitmap& Target,
                     unsigned Threads = 0, std::stop_token Stop = {});
