// La Perlindre: shows the pictures of a folder one after another.
// Usage: perlindre [FOLDER | PICTURE]; a picture shows its folder from that
// picture on; without either a folder picker asks for one.
#include <string>
#include <vector>

#include "Application.h"
#include "Fenimage.h"
#include "Fenintervalle.h"
#include "ZuridurAr/FileFormatList.h"

int main(int argc, char** argv) {
  TZuridurArLibrary Library;
  TApplication Application(argc, argv);
  try {
    // Qt has taken its own options out of argv; the rest is ours, in the
    // file system's encoding.
    std::vector<std::string> Arguments(argv + 1, argv + argc);
    TfImage Image(std::move(Arguments));
    fImage = &Image;
    TfIntervalle Options(&Image);
    fIntervalle = &Options;
    Image.show();
    Application.exec();
  } catch (const std::exception& E) {
    ShowException(E);
  }
  fImage = nullptr;
  fIntervalle = nullptr;
  return 0;
}
