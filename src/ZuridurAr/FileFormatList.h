// The file format registry: extensions, their classes and descriptions, the
// kinds of each format, file-dialog filters and probing by content. Every
// registration is handed on to the picture loader.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Sets.h"

enum TFormatType { ftAnimation, ftLayered, ftMultiImage, ftRaster, ftVector };
using TFormatTypes = TSet<TFormatType>;

enum TFilterSortType { fstNone, fstBoth, fstDescription, fstExtension };
enum TFilterOption { foCompact, foIncludeAll, foIncludeExtension };
using TFilterOptions = TSet<TFilterOption>;

struct TClassEntry {
  TGraphicClass ImageClass = nullptr;
  std::string ClassDescription;
  int UseCount = 0;
};

struct TExtensionEntry {
  std::string ExtensionName;
  std::string ExtensionDescription;
  TFormatTypes FormatKinds;
  TClassEntry* OwnerEntry = nullptr;
};

class TFileFormatList {
public:
  TFileFormatList() = default;
  TFileFormatList(const TFileFormatList&) = delete;
  TFileFormatList& operator=(const TFileFormatList&) = delete;
  ~TFileFormatList();

  // Raises EInvalidGraphic (gesRegistration) for a known extension unless
  // AllowReplace; an empty extension does nothing.
  void RegisterFileFormat(const std::string& Ext, const std::string& CommonText, const std::string& OwnText,
                          TFormatTypes Kinds, bool AllowReplace, TGraphicClass ImageClass);
  // One extension, or with an empty Ext every extension of ImageClass.
  void UnregisterFileFormat(const std::string& Ext, TGraphicClass ImageClass);

  int FindExtension(const std::string& Ext) const;
  int FindGraphicClass(TGraphicClass ImageClass) const;
  std::string GetDescription(TGraphicClass ImageClass) const;
  void GetExtensionList(std::vector<std::string>& Target) const;
  std::string GetGraphicFilter(TFormatTypes Kinds, TFilterSortType SortKind, TFilterOptions FilterOpts,
                               TGraphicClass OnlyClass) const;
  TGraphicClass GraphicFromExtension(std::string S) const;
  TGraphicClass GraphicFromContent(const std::string& FileName) const;
  TGraphicClass GraphicFromContent(TStream& Stream) const;
  void Clear();

  const std::vector<std::unique_ptr<TClassEntry>>& ClassEntries() const { return FClassEntries; }
  const std::vector<std::unique_ptr<TExtensionEntry>>& ExtensionEntries() const { return FExtensionEntries; }

private:
  void LinkToClass(TExtensionEntry& Entry, const std::string& CommonText, TGraphicClass ImageClass);
  void RemoveClassEntry(const TClassEntry* Entry);

  std::vector<std::unique_ptr<TClassEntry>> FClassEntries;
  std::vector<std::unique_ptr<TExtensionEntry>> FExtensionEntries;
};

// The one registry, alive between InitializeZuridurAr and FinalizeZuridurAr.
extern std::unique_ptr<TFileFormatList> FileFormatList;

// Creates FileFormatList and registers every built-in format, in order.
void InitializeZuridurAr();
// Unregisters the formats in the library's order and destroys FileFormatList.
void FinalizeZuridurAr();

// Initialises the library for the lifetime of a program's main.
class TZuridurArLibrary {
public:
  TZuridurArLibrary() { InitializeZuridurAr(); }
  ~TZuridurArLibrary() { FinalizeZuridurAr(); }
  TZuridurArLibrary(const TZuridurArLibrary&) = delete;
  TZuridurArLibrary& operator=(const TZuridurArLibrary&) = delete;
};
