/*
 * Sends every message through one shared hook, which writes to stderr until replaced.
 */
#include "platform/Dialogs.h"

#include <iostream>

namespace {

int WriteToStderr(const std::string& Text, const std::string& Caption) {
  std::cerr << Caption << ": " << Text << '\n';
  return idOK;
}

TMessageBoxHook& CurrentHook() {
  static TMessageBoxHook Hook = WriteToStderr;
  return Hook;
}

}  // namespace

int MessageBox(const std::string& Text, const std::string& Caption) { return CurrentHook()(Text, Caption); }

TMessageBoxHook SetMessageBoxHook(TMessageBoxHook Hook) {
  // Copied before the next line overwrites the hook, so the caller can later put it back.
  TMessageBoxHook Previous = CurrentHook();
  CurrentHook() = Hook ? std::move(Hook) : TMessageBoxHook(WriteToStderr);
  return Previous;
}
