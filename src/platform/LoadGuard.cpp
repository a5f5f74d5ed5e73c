/*
 * Runs a picture loader and empties its half-built bitmap before a failure leaves.
 */
#include "platform/LoadGuard.h"

#include "GraphicStrings.h"

void LoadGuarded(TBitmap& Target, const char* FormatName, const std::function<void()>& Load) {
  try {
    Load();
  } catch (const EReadError&) {
    Target.ReleaseImage();
    throw EInvalidGraphic(Format(gesStreamReadError, {FormatName}));
  } catch (...) {
    Target.ReleaseImage();
    // Keeps the loader's own exception type and message.
    throw;
  }
}
