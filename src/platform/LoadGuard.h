// The common frame of the platform's picture loaders.
#pragma once

#include <functional>

#include "platform/Graphics.h"

// Runs Load. A stream that ends too early (EReadError) becomes
// EInvalidGraphic with the read-error message for FormatName; after any
// failure Target is empty.
void LoadGuarded(TBitmap& Target, const char* FormatName, const std::function<void()>& Load);
