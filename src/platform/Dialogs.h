// The message box the library shows for its one warning. By default the text
// goes to stderr; a program with a window installs its own dialog.
#pragma once

#include <functional>
#include <string>

enum TMessageBoxResult { idOK = 1, idCancel = 2 };

using TMessageBoxHook = std::function<int(const std::string& Text, const std::string& Caption)>;

// Shows Text under Caption through the installed hook; gives its answer.
int MessageBox(const std::string& Text, const std::string& Caption);
// Installs Hook (an empty one restores the default) and gives the previous one.
TMessageBoxHook SetMessageBoxHook(TMessageBoxHook Hook);
