// The order files of a folder are shown in: by name, ignoring case, with
// runs of digits compared as numbers ("img2" before "img10").
#pragma once

#include <string>

// Names in the file system's encoding. Names that differ only in case or
// in leading zeros still have a fixed order (by their bytes).
bool NameLess(const std::string& A, const std::string& B);
