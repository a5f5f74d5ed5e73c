/*
 * Keeps the registry that links file extensions to graphic classes and answers look-ups by
 * extension, class or stream content. Each extension entry points to the class entry it belongs
 * to, and that entry's UseCount is the number of extensions pointing to it; an entry whose count
 * falls to 0 is removed. Both lists hold their entries through unique_ptr, so these pointers stay
 * valid while the vectors grow or shrink. Registering and unregistering also pass the change on to
 * TPicture. GetGraphicFilter turns the same entries into the filter string of a file dialog.
 */
#include "ZuridurAr/FileFormatList.h"

#include <algorithm>

#include "GraphicStrings.h"
#include "ZuridurAr/ZuridurAr.h"
#include "platform/Picture.h"

std::unique_ptr<TFileFormatList> FileFormatList;

namespace {

// A list of strings with an attached pattern. Sorted, it orders its strings
// without regard to case and drops one equal to a string already present
// (with its pattern); unsorted, it keeps insertion order and duplicates.
class TFilterList {
public:
  explicit TFilterList(bool Sorted) : FSorted(Sorted) {}

  void Add(const std::string& S, const std::string& Pattern = {}) {
    if (!FSorted) {
      FItems.push_back({S, Pattern});
      return;
    }
    // The search relies on FItems being ordered by this same comparison, which holds because
    // sorted lists are filled only by the insert below.
    auto It = std::lower_bound(FItems.begin(), FItems.end(), S,
                               [](const TItem& A, const std::string& B) { return AnsiCompareText(A.Text, B) < 0; });
    if (It != FItems.end() && AnsiCompareText(It->Text, S) == 0) return;
    FItems.insert(It, {S, Pattern});
  }
  void Clear() { FItems.clear(); }
  bool Empty() const { return FItems.empty(); }

  // "*.a; *.b" over the strings.
  std::string Patterns() const {
    std::string R;
    for (const auto& Item : FItems) R += (R.empty() ? "*." : "; *.") + Item.Text;
    return R;
  }

  struct TItem {
    std::string Text, Pattern;
  };
  const std::vector<TItem>& Items() const { return FItems; }

private:
  bool FSorted;
  std::vector<TItem> FItems;
};

}  // namespace

// Goes through Clear so that TPicture also drops the classes, not just this list.
TFileFormatList::~TFileFormatList() { Clear(); }

// Compares without regard to case and expects the extension without its dot. An empty one gives
// -1, as does an unknown one.
int TFileFormatList::FindExtension(const std::string& Ext) const {
  if (Ext.empty()) return -1;
  for (std::size_t i = 0; i < FExtensionEntries.size(); ++i)
    if (SameText(FExtensionEntries[i]->ExtensionName, Ext)) return static_cast<int>(i);
  return -1;
}

int TFileFormatList::FindGraphicClass(TGraphicClass ImageClass) const {
  for (std::size_t i = 0; i < FClassEntries.size(); ++i)
    if (FClassEntries[i]->ImageClass == ImageClass) return static_cast<int>(i);
  return -1;
}

// Finds or creates the class entry, counts one more user and points Entry at it. It does not
// release the entry's former owner; a caller that moves an extension must lower that count itself.
void TFileFormatList::LinkToClass(TExtensionEntry& Entry, const std::string& CommonText, TGraphicClass ImageClass) {
  int Index = FindGraphicClass(ImageClass);
  TClassEntry* Owner;
  if (Index < 0) {
    FClassEntries.push_back(std::make_unique<TClassEntry>(TClassEntry{ImageClass, {}, 0}));
    // The address is that of the object the unique_ptr owns, not of the vector's slot, so later
    // insertions do not invalidate it.
    Owner = FClassEntries.back().get();
  } else {
    Owner = FClassEntries[Index].get();
  }
  // A later non-empty text replaces the description for the whole class, including extensions
  // registered before; an empty one leaves it alone.
  if (!CommonText.empty()) Owner->ClassDescription = CommonText;
  ++Owner->UseCount;
  Entry.OwnerEntry = Owner;
}

// Destroys the entry, so the caller's pointer is dead afterwards.
void TFileFormatList::RemoveClassEntry(const TClassEntry* Entry) {
  std::erase_if(FClassEntries, [&](const auto& E) { return E.get() == Entry; });
}

void TFileFormatList::RegisterFileFormat(const std::string& Ext, const std::string& CommonText,
                                         const std::string& OwnText, TFormatTypes Kinds, bool AllowReplace,
                                         TGraphicClass ImageClass) {
  if (Ext.empty()) return;
  int Index = FindExtension(Ext);
  TExtensionEntry* Entry;
  if (Index < 0) {
    // The owner is null only until LinkToClass sets it just below.
    FExtensionEntries.push_back(std::make_unique<TExtensionEntry>(TExtensionEntry{Ext, OwnText, Kinds, nullptr}));
    Entry = FExtensionEntries.back().get();
    LinkToClass(*Entry, CommonText, ImageClass);
  } else {
    // Raised before anything has changed, so a refused registration leaves both lists as they
    // were.
    if (!AllowReplace) RaiseImageErrorFmt(gesRegistration, {Ext});
    Entry = FExtensionEntries[Index].get();
    TClassEntry* Previous = Entry->OwnerEntry;
    // With the same class the extension is already counted; linking again would raise UseCount
    // without a new user.
    if (Previous->ImageClass != ImageClass) {
      LinkToClass(*Entry, CommonText, ImageClass);
      // Previous was fetched before LinkToClass overwrote OwnerEntry. If "tga" was the only
      // extension of its class, moving it to another takes the old count from 1 to 0 and removes
      // that entry.
      if (--Previous->UseCount == 0) RemoveClassEntry(Previous);
    }
  }
  TPicture::RegisterFileFormat(Ext, OwnText.empty() ? Entry->OwnerEntry->ClassDescription : OwnText, ImageClass);
}

// With an extension given, only that one is removed and ImageClass is not looked at; with an empty
// one, the class goes together with all its extensions.
void TFileFormatList::UnregisterFileFormat(const std::string& Ext, TGraphicClass ImageClass) {
  if (!Ext.empty()) {
    int Index = FindExtension(Ext);
    if (Index < 0) return;
    TClassEntry* Owner = FExtensionEntries[Index]->OwnerEntry;
    if (--Owner->UseCount == 0) {
      // Must come before RemoveClassEntry, which frees Owner. Index stays valid because only the
      // class list shrinks there.
      TPicture::UnregisterGraphicClass(Owner->ImageClass);
      RemoveClassEntry(Owner);
    }
    FExtensionEntries.erase(FExtensionEntries.begin() + Index);
    return;
  }
  int ClassIndex = FindGraphicClass(ImageClass);
  if (ClassIndex < 0) return;
  TClassEntry* Owner = FClassEntries[ClassIndex].get();
  // Runs from the back so that an erase moves only entries already visited. UseCount falls with
  // each hit, which ends the loop as soon as the last extension of the class is gone.
  for (std::size_t i = FExtensionEntries.size(); i-- > 0 && Owner->UseCount > 0;) {
    if (FExtensionEntries[i]->OwnerEntry != Owner) continue;
    FExtensionEntries.erase(FExtensionEntries.begin() + static_cast<std::ptrdiff_t>(i));
    --Owner->UseCount;
  }
  RemoveClassEntry(Owner);
  // Uses the parameter, since Owner no longer exists here.
  TPicture::UnregisterGraphicClass(ImageClass);
}

void TFileFormatList::Clear() {
  // Done while the class entries still exist, because they hold the classes to unregister.
  for (const auto& Entry : FClassEntries) TPicture::UnregisterGraphicClass(Entry->ImageClass);
  FClassEntries.clear();
  FExtensionEntries.clear();
}

std::string TFileFormatList::GetDescription(TGraphicClass ImageClass) const {
  int Index = FindGraphicClass(ImageClass);
  // An unregistered class gives an empty string, the same answer as a class without a description.
  return Index < 0 ? std::string() : FClassEntries[Index]->ClassDescription;
}

void TFileFormatList::GetExtensionList(std::vector<std::string>& Target) const {
  Target.clear();
  for (const auto& Entry : FExtensionEntries) Target.push_back(Entry->ExtensionName);
}

// Collects pairs of text and pattern in Descriptions and joins them with bars. In compact form a
// class with extensions tga and vst gives one pair, "Text|*.tga; *.vst"; otherwise each extension
// is added with its own pattern.
std::string TFileFormatList::GetGraphicFilter(TFormatTypes Kinds, TFilterSortType SortKind, TFilterOptions FilterOpts,
                                              TGraphicClass OnlyClass) const {
  // An empty set stands for no restriction and is widened to the five kinds.
  if (Kinds.Empty()) Kinds = {ftAnimation, ftLayered, ftMultiImage, ftRaster, ftVector};
  auto Qualifies = [&](const TExtensionEntry& E) {
    // The product is the intersection of the sets: one shared kind is enough. A null OnlyClass
    // admits each class.
    return !(E.FormatKinds * Kinds).Empty() && (!OnlyClass || E.OwnerEntry->ImageClass == OnlyClass);
  };
  bool SortExtensions = SortKind == fstBoth || SortKind == fstExtension;
  TFilterList Descriptions(SortKind == fstBoth || SortKind == fstDescription);
  TFilterList ClassExtensions(SortExtensions), AllExtensions(SortExtensions);
  bool IncludeAll = FilterOpts.Contains(foIncludeAll);

  if (FilterOpts.Contains(foCompact)) {
    for (const auto& Class : FClassEntries) {
      if (OnlyClass && Class->ImageClass != OnlyClass) continue;
      ClassExtensions.Clear();
      for (const auto& E : FExtensionEntries)
        if (E->OwnerEntry == Class.get() && Qualifies(*E)) ClassExtensions.Add(E->ExtensionName);
      if (IncludeAll)
        for (const auto& Item : ClassExtensions.Items()) AllExtensions.Add(Item.Text);
      std::string Pattern = ClassExtensions.Patterns();
      // A class whose extensions were all filtered out has an empty pattern and gets no entry.
      if (!Pattern.empty()) Descriptions.Add(Class->ClassDescription, Pattern);
    }
  } else {
    for (const auto& E : FExtensionEntries) {
      if (!Qualifies(*E)) continue;
      // Both alternatives are existing strings, so the reference binds to one of them without a
      // copy.
      const std::string& Text = E->ExtensionDescription.empty() ? E->OwnerEntry->ClassDescription : E->ExtensionDescription;
      Descriptions.Add(Text, "*." + E->ExtensionName);
      if (IncludeAll) AllExtensions.Add(E->ExtensionName);
    }
  }

  std::string Result;
  // Comes first in the result, ahead of the sorted or unsorted descriptions, and is left out when
  // nothing qualified.
  if (IncludeAll && !AllExtensions.Empty()) Result = std::string(gesAllImages) + "|" + AllExtensions.Patterns() + "|";
  bool WithExtension = FilterOpts.Contains(foIncludeExtension);
  for (const auto& Pair : Descriptions.Items()) {
    Result += Pair.Text;
    if (WithExtension) Result += " (" + Pair.Pattern + ")";
    Result += "|" + Pair.Pattern + "|";
  }
  // Each pair ends with a bar, and the last one is surplus: "A|*.a|" becomes "A|*.a". The test
  // matters because pop_back on an empty string is undefined.
  if (!Result.empty()) Result.pop_back();
  return Result;
}

TGraphicClass TFileFormatList::GraphicFromExtension(std::string S) const {
  std::size_t Dot = S.find('.');
  // Accepts "tga", ".tga" and "photo.tga" alike: what precedes the first dot is dropped with it.
  if (Dot != std::string::npos) S.erase(0, Dot + 1);
  int Index = FindExtension(S);
  return Index < 0 ? nullptr : FExtensionEntries[Index]->OwnerEntry->ImageClass;
}

TGraphicClass TFileFormatList::GraphicFromContent(const std::string& FileName) const {
  TFileStream Stream(FileName, fmOpenRead);
  return GraphicFromContent(Stream);
}

TGraphicClass TFileFormatList::GraphicFromContent(TStream& Stream) const {
  // Classes are asked in the order of their entries and the first that accepts wins, so
  // registration order decides between formats that both recognise a stream.
  for (const auto& Entry : FClassEntries) {
    TGraphicClass Class = Entry->ImageClass;
    // The order of the tests counts: only descendants of TZuridurArGraphic are asked, and
    // CanLoadStream may be unset, so it is tested before it is called.
    if (Class->InheritsFrom(TZuridurArGraphic::StaticClass()) && Class->CanLoadStream && Class->CanLoadStream(Stream))
      return Class;
  }
  return nullptr;
}
